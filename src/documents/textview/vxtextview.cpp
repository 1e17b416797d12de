#include "src/documents/textview/vxtextview.h"

#include "src/documents/textview/scalingscrollview.h"

#include "src/documents/checking/spellinghighlighter.h"
#include "src/documents/checking/typingsubstitutions.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/document/namedundohistory.h"
#include "src/documents/ruler/textruler.h"
#include "src/documents/textview/copiedtext.h"
#include "src/documents/textview/displaybreaks.h"
#include "src/documents/textview/findindicator.h"
#include "src/documents/textview/laidouttext.h"
#include "src/documents/textview/layoutpacer.h"
#include "src/documents/textview/pastedpictures.h"
#include "src/documents/textview/scalingscrollview.h"
#include "src/documents/textview/slicedcleaningjob.h"

#include "common/foundation/lineconverter.h"
#include "platform/core/log.h"
#include "platform/core/mainthread.h"
#include "platform/core/pasteboard.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/gui/alerts.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/htmlcodec.h"
#include "platform/gui/textdocumentbridge.h"
#include "src/engine/core/icleanerlibrary.h"

#include <QAbstractTextDocumentLayout>
#include <QAbstractUndoItem>
#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Cleaning on the worker: texts from this length on, and the delay before the progress window.
qsizetype s_backgroundCleaningLength = 256 * 1024;
int s_cleaningProgressDelay = 1000;
// Cleaned text selected afterwards only when it ends before this place.
constexpr qsizetype SelectableCleanedLength = 512 * 1024;
// A long cleaning reads the text, puts its changes in, and has them undone and redone a slice
// per turn of the event loop, each slice about this long (at least one step). A key or a
// question of an assistive technology that comes meanwhile may wait for a slice and for the
// steps of Qt's layout queued beside it: the slice is kept short.
int s_cleaningSliceDuration = 15;

// Qt lays out a document lazily, from the top, a step per turn of the event loop, when it is laid
// out anew (its page size is set); but anything that asks where a place after a change stands
// (a selection to the end, a cursor put there) lays out all of the text up to it at once. A long
// change therefore starts the layout anew before it ends, and its undo and redo hold the
// document in an edit block, where cursors move without asking the layout, until the view's
// cursor is back in place.
void relayoutLazily(QTextDocument *document)
{
    if (!document->pageSize().isNull())
        document->setPageSize(document->pageSize());
}

QHash<QTextDocument *, QTextCursor> &heldEditBlocks()
{
    static QHash<QTextDocument *, QTextCursor> held;
    return held;
}

// Ends the edit block that undo or redo of a long step left open; true when there was one.
bool releaseEditBlock(QTextDocument *document)
{
    auto held = heldEditBlocks().find(document);
    if (held == heldEditBlocks().end())
        return false;
    QTextCursor cursor = *held;
    heldEditBlocks().erase(held);
    relayoutLazily(document);
    cursor.endEditBlock();
    return true;
}

// First and last in the undo step of a long change, so that undo and redo, which run the step
// from either end, open the edit block before anything else. The view's undo and redo end it;
// undone any other way, it ends once the event loop turns.
class LongChangeUndoItem : public QAbstractUndoItem
{
public:
    explicit LongChangeUndoItem(QTextDocument *document)
        : m_document(document)
    {
    }
    void undo() override { hold(); }
    void redo() override { hold(); }

private:
    void hold()
    {
        if (heldEditBlocks().contains(m_document))
            return;
        QTextCursor cursor(m_document);
        cursor.beginEditBlock();
        heldEditBlocks().insert(m_document, cursor);
        QTextDocument *document = m_document;
        QMetaObject::invokeMethod(
            document, [document] { releaseEditBlock(document); }, Qt::QueuedConnection);
    }

    QTextDocument *m_document;
};

// Text typed or pasted where Qt would give it the format of a break that is only shown (in a
// paragraph left empty after one) takes its format without that: a line feed typed there is
// the person's own, and goes into the file.
void keepShownBreaksOut(QTextEdit *view)
{
    const QTextCursor cursor = view->textCursor();
    if (!cursor.charFormat().hasProperty(vx::TextDocumentBridge::DisplayBreakProperty))
        return;
    if (!cursor.hasSelection()) {
        view->setCurrentCharFormat(DisplayBreaks::insertionFormat(cursor));
        return;
    }
    // What replaces a selection takes the format at the cursor's end of it: the other end.
    QTextCursor turned(cursor.document());
    turned.setPosition(cursor.position());
    turned.setPosition(cursor.anchor(), QTextCursor::KeepAnchor);
    if (!turned.charFormat().hasProperty(vx::TextDocumentBridge::DisplayBreakProperty))
        view->setTextCursor(turned);
}

// Changes of the text that assistive technologies hear of with their new text, up to this long.
constexpr int AccessibleChangeLength = 64 * 1024;

// Qt's control of a text edit tells assistive technologies of every change with all of its
// new text, copied out of the document a paragraph at a time: for a long cleaning or its undo,
// a second of the GUI thread and a D-Bus message of ten megabytes. The view tells them itself
// instead (tellAccessibleChange), as Qt does, up to a length. Qt connects its control anew when
// its text is set, so this is done again before every long change.
void stopQtAccessibleChangeNotices(QTextEdit *view)
{
    for (QObject *child : view->children()) {
        if (child->inherits("QWidgetTextControl"))
            QObject::disconnect(view->document(), &QTextDocument::contentsChange, child, nullptr);
    }
}

void tellAccessibleChange(QTextEdit *view, int from, int removed, int added)
{
    if (!QAccessible::isActive() || added > AccessibleChangeLength
        || removed > AccessibleChangeLength)
        return;
    QTextCursor inserted(view->document());
    inserted.setPosition(from);
    inserted.setPosition(
        qMin(view->document()->characterCount() - 1, from + added), QTextCursor::KeepAnchor);
    // The characters that went are gone from the document: their count is what is told.
    QAccessibleTextUpdateEvent event(view, from, QString(removed, u' '), inserted.selectedText());
    QAccessible::updateAccessibility(&event);
}

const QString InvisiblesColorChangedNotification
    = QStringLiteral("VXInvisiblesColorChangedNotification");

// A character after which the word typed before it is done.
bool isWordSeparator(QChar c)
{
    return c.isSpace()
        || (c.isPunct() && c != u'\'' && c != QChar(0x2019) && c != u'-' && c != u'_');
}

} // namespace

VXTextView::VXTextView(QWidget *parent)
    : QTextEdit(parent)
    , m_ruler(new TextRuler(this, this))
    , m_spelling(new SpellingHighlighter(this))
    , m_findIndicator(new FindIndicator(this))
{
    m_ruler->hide();
    followDocument();
    // The word being typed is checked once the cursor leaves it.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        const int typing = m_spelling->typingPosition();
        if (typing >= 0 && textCursor().position() != typing)
            m_spelling->setTypingPosition(-1);
        if (!textCursor().hasSelection())
            keepShownBreaksOut(this);
    });
    m_invisiblesObserver
        = vx::DistributedNotificationCenter::shared().observe(InvisiblesColorChangedNotification,
            QString(), [this](const vx::DistributedNotification &) { invisiblesColorChanged(); });
}

VXTextView::~VXTextView()
{
    resumeLayout();
    if (m_cleaning) {
        m_cleaning->cancelled = true;
        delete m_cleaning->progress;
        // The engine cannot be stopped half-way; its run ends soon and its result is dropped.
        // It may need the main thread meanwhile (a preview window, the clipboard).
        if (QThread *thread = m_cleaning->thread)
            vx::MainThread::waitServing([thread] { return thread->wait(QDeadlineTimer(0)); });
    }
    if (m_invisiblesObserver)
        vx::DistributedNotificationCenter::shared().removeObserver(m_invisiblesObserver);
}

void VXTextView::setDocument(QTextDocument *document)
{
    resumeLayout();
    m_findIndicator->hide();
    QTextEdit::setDocument(document);
    m_longSteps.clear();
    if (m_stepping) {
        m_stepping.reset();
        release();
        viewport()->unsetCursor();
    }
    m_waitingHistory.clear();
    m_spelling->documentReplaced();
    m_extraRanges.clear();
    updateExtraSelections();
    followDocument();
    m_ruler->followDocument();
}

void VXTextView::followDocument()
{
    // Qt's text edit is told of each new size of the text by its control, and adjusts its scroll
    // bars to it; the view tells it instead, but for a text too tall for its reckoning.
    for (QObject *child : children()) {
        if (child->inherits("QWidgetTextControl"))
            QObject::disconnect(
                child, SIGNAL(documentSizeChanged(QSizeF)), this, SLOT(_q_adjustScrollbars()));
    }
    m_tall = false;
    m_laidOutSize = {};
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const auto followLayout = [this] {
        disconnect(m_sizeConnection);
        m_sizeConnection = connect(document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &VXTextView::documentSizeChanged);
    };
    followLayout();
    disconnect(m_layoutConnection);
    m_layoutConnection
        = connect(document(), &QTextDocument::documentLayoutChanged, this, followLayout);
    // Outside the changes the view makes itself, an edit ends a multiple selection.
    disconnect(m_documentConnection);
    // The history names each step from the start, before anyone else hears of it.
    NamedUndoHistory::of(document());
    LayoutPacer::pace(document());
    m_documentConnection = connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_keepExtraRanges && !m_extraRanges.isEmpty()) {
            m_extraRanges.clear();
            updateExtraSelections();
        }
    });
    disconnect(m_accessibleConnection);
    stopQtAccessibleChangeNotices(this);
    m_accessibleConnection = connect(
        document(), &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
            tellAccessibleChange(this, from, removed, added);
        });
}

qsizetype VXTextView::backgroundCleaningLength()
{
    return s_backgroundCleaningLength;
}

void VXTextView::setBackgroundCleaningLength(qsizetype length)
{
    s_backgroundCleaningLength = length;
}

int VXTextView::cleaningSliceDuration()
{
    return s_cleaningSliceDuration;
}

void VXTextView::setCleaningSliceDuration(int milliseconds)
{
    s_cleaningSliceDuration = milliseconds;
}

int VXTextView::cleaningProgressDelay()
{
    return s_cleaningProgressDelay;
}

void VXTextView::setCleaningProgressDelay(int milliseconds)
{
    s_cleaningProgressDelay = milliseconds;
}

QProgressDialog *VXTextView::cleaningProgress() const
{
    return m_cleaning ? m_cleaning->progress.data() : nullptr;
}

void VXTextView::applyCleaner(const QString &token)
{
    if (m_cleaning || m_stepping)
        return;
    // The text is being saved: it stays as it is until it is written.
    if (m_outsideHolds > 0) {
        QApplication::beep();
        return;
    }
    if (QWidget *top = window())
        top->activateWindow();
    setFocus(Qt::OtherFocusReason);
    const bool allowNoSelection
        = DocumentDefaults::defaults().boolForKey(DocumentDefaults::AllowNoSelectionKey);
    startSpinner();
    QList<vx::Range> ranges = selectedRanges();
    const bool hasSelection
        = (ranges.size() == 1 && ranges.constFirst().length != 0) || ranges.size() >= 2;
    if (!hasSelection && allowNoSelection)
        ranges = { vx::Range { 0, textLength() } };
    ranges = normalizedRanges(ranges);
    qsizetype length = 0;
    for (const vx::Range &range : std::as_const(ranges))
        length += range.length;
    if (length > 0 && length >= s_backgroundCleaningLength) {
        startBackgroundCleaning(token, ranges);
        return;
    }
    setSelectedRanges(applyCleanerToRanges(token, ranges));
    stopSpinner();
}

void VXTextView::startBackgroundCleaning(const QString &token, const QList<vx::Range> &ranges)
{
    auto job = std::make_shared<SlicedCleaningJob>(token,
        CleanerLibrary::sharedInstance().nameForToken(token), ranges, isRichText(), document());
    job->wasReadOnly = isReadOnlyUnheld();
    m_cleaning = job;
    job->changes = connect(
        document(), &QTextDocument::contentsChange, this, [job](int, int removed, int added) {
            job->textChanged = job->textChanged || removed || added;
        });
    hold();
    viewport()->setCursor(Qt::BusyCursor);

    job->progressTimer = new QTimer(this);
    job->progressTimer->setSingleShot(true);
    connect(job->progressTimer, &QTimer::timeout, this, [this, job] {
        if (m_cleaning != job)
            return;
        auto *progress = new QProgressDialog(
            vx::localized(QStringLiteral("Cleaning with \u201c%1\u201d\u2026")).arg(job->name),
            vx::localized(QStringLiteral("Cancel")), 0, 0, window());
        progress->setObjectName(QStringLiteral("cleaningProgress"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        connect(progress, &QProgressDialog::canceled, this, &VXTextView::cancelCleaning);
        job->progress = progress;
        progress->show();
    });
    job->progressTimer->start(s_cleaningProgressDelay);

    emit cleaningStarted();
    readCleanedText(job);
}

void VXTextView::readCleanedText(const std::shared_ptr<SlicedCleaningJob> &job)
{
    if (m_cleaning != job)
        return;
    if (job->textChanged || (job->reader && job->readFrom != document())) {
        vx::log("The text changed while %@ was about to clean it: nothing is cleaned", job->token);
        endCleaning(job, false);
        return;
    }
    if (!job->readSlice(document(), s_cleaningSliceDuration)) {
        QTimer::singleShot(0, this, [this, job] { readCleanedText(job); });
        return;
    }
    startCleaningWorker(job);
}

void VXTextView::startCleaningWorker(const std::shared_ptr<SlicedCleaningJob> &job)
{
    CleanerLibrary &library = CleanerLibrary::sharedInstance();
    // The worker holds the job, not the view: a view closed meanwhile waits for it to end.
    QThread *thread = QThread::create([job, &library] { job->clean(library); });
    job->thread = thread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, job] { cleaningDone(job); });
    thread->start();
}

void VXTextView::undo()
{
    undoOrRedo(true);
}

void VXTextView::redo()
{
    undoOrRedo(false);
}

void VXTextView::undoOrRedo(bool undo)
{
    // Undo and Redo asked for while a long step goes in, out or back in take their turn after.
    if ((m_cleaning && m_cleaning->applying) || m_stepping || m_outsideHolds > 0) {
        m_waitingHistory.append(undo);
        return;
    }
    QTextDocument *text = document();
    const int steps = text->availableUndoSteps();
    auto step = m_longSteps.end();
    if (undo) {
        step = m_longSteps.find(steps);
    } else {
        step = std::find_if(m_longSteps.begin(), m_longSteps.end(),
            [steps](const LongStep &long_) { return long_.before == steps; });
    }
    if (step == m_longSteps.end()) {
        undo ? QTextEdit::undo() : QTextEdit::redo();
        return;
    }
    // Qt puts the cursor after the text a long step put back or in, and shows it there, which
    // needs all of that text laid out at once. The cursor stays where it is instead: at the
    // start of the step when the step is undone, as the cleaning left it.
    stopQtAccessibleChangeNotices(this);
    if (step->sliced && isRichText())
        pauseLayout();
    QTextCursor still(text);
    still.setPosition(textCursor().selectionStart());
    still.setKeepPositionOnInsert(true);
    setTextCursor(still);
    if (step->sliced) {
        // Made of one of Qt's steps per slice, it is taken back or done again a slice per
        // turn of the event loop, with the text read-only meanwhile.
        m_stepping = std::make_shared<HistoryStepping>();
        m_stepping->undo = undo;
        m_stepping->target = undo ? step->before : step.key();
        m_stepping->steps = steps;
        m_stepping->still = still;
        hold();
        viewport()->setCursor(Qt::BusyCursor);
        stepHistory(m_stepping);
        return;
    }
    undo ? text->undo() : text->redo();
    QTextCursor after(text);
    after.beginEditBlock();
    after.setPosition(int(qMin<qsizetype>(still.position(), textLength())));
    after.endEditBlock();
    setTextCursor(after);
    releaseEditBlock(text);
}

void VXTextView::stepHistory(std::shared_ptr<HistoryStepping> stepping)
{
    if (m_stepping != stepping)
        return;
    QTextDocument *text = document();
    QElapsedTimer clock;
    clock.start();
    stopQtAccessibleChangeNotices(this);
    // Each of Qt's steps moves the count; one that does not, or a count someone else moved
    // meanwhile, ends the stepping where it is.
    bool stuck = text->availableUndoSteps() != stepping->steps;
    while (!stuck && stepping->steps != stepping->target) {
        stepping->undo ? text->undo() : text->redo();
        const int now = text->availableUndoSteps();
        stuck = now == stepping->steps;
        stepping->steps = now;
        if (clock.elapsed() >= s_cleaningSliceDuration)
            break;
    }
    if (!stuck && stepping->steps != stepping->target) {
        QTimer::singleShot(0, this, [this, stepping] { stepHistory(stepping); });
        return;
    }
    if (stuck)
        vx::log("The history of the text changed while a long step was taken back or done again");
    m_stepping.reset();
    QTextCursor after(text);
    after.setPosition(int(qMin<qsizetype>(stepping->still.position(), textLength())));
    setTextCursor(after);
    resumeLayout();
    release();
    viewport()->unsetCursor();
    takeWaitingHistory();
}

void VXTextView::takeWaitingHistory()
{
    while (!m_waitingHistory.isEmpty() && !m_stepping && !m_cleaning && m_outsideHolds == 0)
        undoOrRedo(m_waitingHistory.takeFirst());
}

void VXTextView::holdText()
{
    finishChangingText();
    ++m_outsideHolds;
    hold();
}

void VXTextView::releaseText()
{
    if (m_outsideHolds == 0)
        return;
    --m_outsideHolds;
    release();
    if (m_outsideHolds > 0)
        return;
    if (m_cleaning && m_cleaningWaits) {
        m_cleaningWaits = false;
        cleaningDone(m_cleaning);
    }
    takeWaitingHistory();
}

void VXTextView::hold()
{
    if (m_holds++ == 0) {
        m_readOnlyBeforeHolds = isReadOnly();
        setReadOnly(true);
    }
}

void VXTextView::release()
{
    if (m_holds > 0 && --m_holds == 0)
        setReadOnly(m_readOnlyBeforeHolds);
}

// A document's layout paused: without a page size a document lays nothing out, and tells where
// nothing stands, so that with the view's cursor put in place meanwhile even a selection over
// all of the text costs nothing. The layout's timer, by which it lays a long text out a step at
// a time, is held back too: without a page size each step would lay its paragraphs out a word
// to a line. Ending the pause gives the page size back, and the text is laid out anew, a step
// at a time.
class VXTextView::LayoutPause : public QObject
{
public:
    explicit LayoutPause(QTextDocument *document)
        : m_document(document)
        , m_pageSize(document->pageSize())
    {
        document->documentLayout()->installEventFilter(this);
        document->setPageSize(QSizeF(0, 0));
    }
    ~LayoutPause() override
    {
        // A view resized meanwhile gave the document a page size of its own, and its layout
        // started anew then.
        if (m_document && m_document->pageSize().isNull())
            m_document->setPageSize(m_pageSize);
    }
    bool pauses(const QTextDocument *document) const { return m_document == document; }

protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Timer; }

private:
    QPointer<QTextDocument> m_document;
    QSizeF m_pageSize;
};

void VXTextView::pauseLayout()
{
    QTextDocument *text = document();
    if ((m_layoutPause && m_layoutPause->pauses(text)) || text->pageSize().isNull())
        return;
    m_layoutPause.reset();
    m_layoutPause = std::make_unique<LayoutPause>(text);
}

void VXTextView::resumeLayout()
{
    m_layoutPause.reset();
}

bool VXTextView::isReadOnlyUnheld() const
{
    return m_holds > 0 ? m_readOnlyBeforeHolds : isReadOnly();
}

void VXTextView::finishChangingText()
{
    const QScopedValueRollback unlimited(s_cleaningSliceDuration, std::numeric_limits<int>::max());
    while (m_stepping || (m_cleaning && m_cleaning->applying)) {
        if (m_stepping)
            stepHistory(m_stepping);
        else
            applyCleaningSlice(m_cleaning);
    }
}

void VXTextView::cancelCleaning()
{
    // Once its changes go in, a cleaning ends with all of them in.
    if (!m_cleaning || m_cleaning->applying)
        return;
    endCleaning(m_cleaning, false);
}

void VXTextView::cleaningDone(const std::shared_ptr<SlicedCleaningJob> &job)
{
    if (m_cleaning != job || job->cancelled)
        return;
    if (m_outsideHolds > 0) {
        m_cleaningWaits = true;
        return;
    }
    if (job->progress)
        job->progress->setCancelButton(nullptr);
    QStringList replacements;
    for (const vx::AttributedString &piece : std::as_const(job->pieces))
        replacements.append(piece.string());
    disconnect(job->changes);
    if (job->textChanged) {
        vx::log("The text changed while %@ cleaned it: the cleaned text is dropped", job->token);
        endCleaning(job, false);
        return;
    }
    // The view is read-only for the cleaning's sake: it is asked as it was before.
    if (job->pieces.size() != job->ranges.size() || job->wasReadOnly
        || (m_changeFilter && !m_changeFilter(job->ranges, replacements))) {
        endCleaning(job, false);
        return;
    }

    QTextDocument *text = document();
    NamedUndoHistory::of(text)->setPendingName(job->name);
    m_keepExtraRanges = true;
    if (job->byEdits && job->rich)
        pauseLayout();
    // The view's cursor waits at the start of the change, which the change leaves where it
    // is: moved from the end of a long new text, it would need all of it laid out at once.
    QTextCursor waiting(text);
    waiting.setPosition(int(job->ranges.constFirst().location));
    setTextCursor(waiting);
    job->stepsBefore = text->availableUndoSteps();
    if (job->byEdits) {
        // The changes go in over several turns of the event loop; a change made meanwhile by
        // anyone else would leave the places of the rest wrong.
        job->applying = true;
        job->document = text;
        job->nextEdit = (job->rich ? job->paragraphEdits.size() : job->edits.size()) - 1;
        // A rich change goes in at its place once its old text is gone: the waiting cursor
        // stays before it.
        waiting.setKeepPositionOnInsert(true);
        setTextCursor(waiting);
        job->changes = connect(
            text, &QTextDocument::contentsChange, this, [job](int, int removed, int added) {
                job->textChanged = job->textChanged || (!job->ownChange && (removed || added));
            });
        applyCleaningSlice(job);
        return;
    }
    QTextCursor cursor(text);
    cursor.beginEditBlock();
    text->appendUndoItem(new LongChangeUndoItem(text));
    replaceRanges(job->pieces, job->ranges);
    text->appendUndoItem(new LongChangeUndoItem(text));
    relayoutLazily(text);
    cursor.endEditBlock();
    cleaningApplied(job);
}

void VXTextView::applyCleaningSlice(const std::shared_ptr<SlicedCleaningJob> &job)
{
    if (m_cleaning != job)
        return;
    QTextDocument *text = document();
    // The steps of the history must still end with the slices that went in.
    if (text != job->document
        || (job->stepsAfterSlice >= 0 && text->availableUndoSteps() != job->stepsAfterSlice))
        job->textChanged = true;
    if (job->textChanged) {
        vx::log("The text changed while %@ put its changes in: the rest of them are left out",
            job->token);
        endCleaning(job, false);
        return;
    }
    stopQtAccessibleChangeNotices(this);
    job->ownChange = true;
    // Each slice is one of Qt's steps, which Undo and Redo take back and do again a few at a
    // turn; together they are one step of the view's history.
    QTextCursor cursor(text);
    cursor.beginEditBlock();
    const bool done = job->applySlice(cursor, s_cleaningSliceDuration);
    // A paused layout starts again once the view's cursor is in place.
    if (done && !m_layoutPause)
        relayoutLazily(text);
    cursor.endEditBlock();
    job->ownChange = false;
    job->stepsAfterSlice = text->availableUndoSteps();
    if (done) {
        disconnect(job->changes);
        cleaningApplied(job);
    } else {
        QTimer::singleShot(0, this, [this, job] { applyCleaningSlice(job); });
    }
}

void VXTextView::cleaningApplied(const std::shared_ptr<SlicedCleaningJob> &job)
{
    // The steps after this one are gone; this one is undone from here and redone from before.
    // A cleaning that changed nothing made no step, and leaves the history as it was.
    const int stepsAfter = document()->availableUndoSteps();
    if (stepsAfter != job->stepsBefore) {
        m_longSteps.removeIf([&](const auto &step) { return step.key() >= job->stepsBefore; });
        m_longSteps.insert(stepsAfter, { job->stepsBefore, job->byEdits });
    }
    job->result = job->cleanedRanges(*document());
    endCleaning(job, true);
}

void VXTextView::endCleaning(std::shared_ptr<SlicedCleaningJob> job, bool applied)
{
    job->cancelled = true;
    disconnect(job->changes);
    m_cleaning.reset();
    delete job->progressTimer;
    job->progressTimer = nullptr;
    if (job->progress)
        job->progress->deleteLater();
    if (job->document || applied) {
        NamedUndoHistory::of(job->document ? job->document.data() : document())
            ->setPendingName(QString());
        m_keepExtraRanges = false;
    }
    if (applied) {
        emit didChangeText();
        // A selection needs the text laid out up to its end, at once: a long cleaned text
        // gets the cursor at its start instead, and the layout goes on a step at a time.
        if (!job->result.isEmpty() && job->result.constLast().end() <= SelectableCleanedLength)
            selectRangesFromStart(job->result);
        else
            selectRangesFromStart(
                { { job->result.isEmpty() ? 0 : job->result.constFirst().location, 0 } });
    }
    resumeLayout();
    m_cleaningWaits = false;
    release();
    viewport()->unsetCursor();
    stopSpinner();
    emit cleaningFinished(applied);
    takeWaitingHistory();
}

QList<vx::Range> VXTextView::applyCleanerToRanges(
    const QString &token, const QList<vx::Range> &requested)
{
    const QList<vx::Range> ranges = normalizedRanges(requested);
    CleanerLibrary &library = CleanerLibrary::sharedInstance();
    NamedUndoHistory *history = NamedUndoHistory::of(document());
    history->setPendingName(library.nameForToken(token));
    m_keepExtraRanges = true;
    QTextCursor group(document());
    group.beginEditBlock();

    QList<vx::Range> result;
    if (ranges.size() == 1) {
        result = { applyCleanerToRange(token, ranges.constFirst()) };
    } else if (!ranges.isEmpty()) {
        const QList<vx::AttributedString> pieces = arrayOfStringsFromRanges(ranges);
        const QList<vx::AttributedString> cleaned = library.cleanRTFArray(pieces, token);
        if (cleaned == pieces || cleaned.size() != ranges.size()
            || !replaceWithAttributedStringArray(cleaned, ranges, &result))
            result = ranges;
    }

    group.endEditBlock();
    m_keepExtraRanges = false;
    history->setPendingName(QString());
    emit didChangeText();
    return result;
}

vx::Range VXTextView::applyCleanerToRange(const QString &token, vx::Range range)
{
    if (range.length == 0)
        return { range.location, 0 };
    const vx::AttributedString piece = arrayOfStringsFromRanges({ range }).constFirst();
    const vx::AttributedString cleaned
        = CleanerLibrary::sharedInstance().cleanRTFText(piece, token);
    // A cleaning that changed nothing leaves the document unedited and its history alone; in
    // a plain view, which keeps its own attributes, only a change of the characters counts.
    const bool unchanged = isRichText() ? cleaned == piece : cleaned.string() == piece.string();
    if (unchanged || !shouldChangeTextInRanges({ range }, { cleaned.string() }))
        return range;
    return replaceRanges({ cleaned }, { range }).constFirst();
}

QList<vx::AttributedString> VXTextView::arrayOfStringsFromRanges(
    const QList<vx::Range> &ranges) const
{
    // The text has none of the breaks the document only shows.
    const vx::AttributedString text = attributedText();
    const DisplayBreaks::Positions shown(*document());
    QList<vx::AttributedString> pieces;
    for (const vx::Range &range : ranges)
        pieces.append(text.attributedSubstring(shown.toText(range)));
    return pieces;
}

bool VXTextView::replaceWithAttributedStringArray(const QList<vx::AttributedString> &strings,
    const QList<vx::Range> &ranges, QList<vx::Range> *placed)
{
    QStringList replacements;
    for (const vx::AttributedString &string : strings)
        replacements.append(string.string());
    if (strings.size() != ranges.size() || !shouldChangeTextInRanges(ranges, replacements))
        return false;
    const QList<vx::Range> where = replaceRanges(strings, ranges);
    if (placed)
        *placed = where;
    return true;
}

QList<vx::Range> VXTextView::replaceRanges(
    const QList<vx::AttributedString> &strings, const QList<vx::Range> &ranges)
{
    if (ranges.isEmpty())
        return {};
    // Where each piece goes in the text: where its range started, moved by the change in
    // length of the pieces before it.
    const DisplayBreaks::Positions shownBefore(*document());
    QList<vx::Range> inText;
    qsizetype shift = 0;
    qsizetype growth = 0;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const vx::Range range = shownBefore.toText(ranges[i]);
        inText.append({ range.location + shift, strings[i].length() });
        shift += strings[i].length() - range.length;
        growth += strings[i].length() - ranges[i].length;
    }
    // From the last range to the first, so the ranges not yet replaced keep their places; a
    // paragraph made too long to lay out at each key is shown broken, in the same step.
    QTextCursor group(document());
    group.beginEditBlock();
    for (qsizetype i = ranges.size() - 1; i >= 0; --i)
        replaceRange(ranges[i], strings[i]);
    int from = int(ranges.constFirst().location);
    int to = int(ranges.constLast().end() + growth);
    DisplayBreaks::breakLongParagraphs(document(), from, to);
    group.endEditBlock();
    const DisplayBreaks::Positions shownAfter(*document());
    QList<vx::Range> placed;
    for (const vx::Range &range : std::as_const(inText))
        placed.append(shownAfter.toDocument(range));
    return placed;
}

void VXTextView::replaceRange(vx::Range range, const vx::AttributedString &text)
{
    QTextCursor cursor(document());
    vx::AttributedString replacement = text;
    if (!isRichText() && range.length > 0) {
        // A plain view keeps its own attributes: the characters take those of the first
        // character they replace.
        cursor.setPosition(int(range.location + 1));
        replacement = vx::AttributedString(
            text.string(), vx::TextDocumentBridge::attributes(cursor.charFormat(), *document()));
    } else if (!isRichText()) {
        cursor.setPosition(int(range.location));
        replacement = vx::AttributedString(
            text.string(), vx::TextDocumentBridge::attributes(cursor.charFormat(), *document()));
    }
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    vx::TextDocumentBridge::insert(replacement, cursor);
}

vx::AttributedString VXTextView::attributedText() const
{
    return vx::TextDocumentBridge::fromDocument(*document());
}

qsizetype VXTextView::textLength() const
{
    return qMax(0, document()->characterCount() - 1);
}

void VXTextView::toggleRichTextMode()
{
    const bool wasRich = isRichText();
    vx::AttributedString text = attributedText();
    if (wasRich)
        text = vx::AttributedString(text.string());
    if (shouldChangeTextInRanges({ vx::Range { 0, textLength() } }, { text.string() })) {
        if (!text.isEmpty())
            replaceRanges({ text }, { vx::Range { 0, textLength() } });
        emit didChangeText();
    }
    setRichText(!wasRich);
    setUsesRuler(!wasRich);
    if (!wasRich && DocumentDefaults::defaults().boolForKey(DocumentDefaults::ShowRulerKey))
        setRulerVisible(true);
}

void VXTextView::setUsesRuler(bool uses)
{
    if (uses == m_usesRuler)
        return;
    m_usesRuler = uses;
    placeRuler();
    emit rulerChanged();
}

void VXTextView::setRulerVisible(bool visible)
{
    if (visible == m_rulerVisible)
        return;
    m_rulerVisible = visible;
    placeRuler();
    emit rulerChanged();
}

void VXTextView::placeRuler()
{
    const bool shown = m_usesRuler && m_rulerVisible;
    if (!shown) {
        m_ruler->hide();
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    // The ruler takes the top of the view; the viewport and the scroll bars lay out below
    // and beside it.
    const int height = m_ruler->sizeHint().height();
    if (viewportMargins().top() != height)
        setViewportMargins(0, height, 0, 0);
    const QRect area = viewport()->geometry();
    m_ruler->setGeometry(area.left(), area.top() - height, area.width(), height);
    m_ruler->show();
    m_ruler->refresh();
}

bool VXTextView::viewportEvent(QEvent *event)
{
    const bool handled = QTextEdit::viewportEvent(event);
    // The viewport moves and resizes as the scroll bars come and go: the ruler follows.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && !m_ruler->isHidden())
        placeRuler();
    return handled;
}

void VXTextView::changeSelectedParagraphs(
    const QString &actionName, const std::function<void(QTextBlockFormat &)> &change)
{
    if (isReadOnly())
        return;
    QTextDocument *text = document();
    NamedUndoHistory *history = NamedUndoHistory::of(text);
    history->setPendingName(actionName);
    m_keepExtraRanges = true;
    QTextCursor edit(text);
    edit.beginEditBlock();
    int lastChanged = -1;
    for (const vx::Range &range : selectedRanges()) {
        // A range that ends right after a paragraph break does not reach into the next one.
        const QTextBlock last
            = text->findBlock(int(range.length > 0 ? range.end() - 1 : range.location));
        for (QTextBlock block = text->findBlock(int(range.location)); block.isValid();
             block = block.next()) {
            if (block.blockNumber() > lastChanged) {
                QTextBlockFormat format = block.blockFormat();
                change(format);
                edit.setPosition(block.position());
                edit.setBlockFormat(format);
                lastChanged = block.blockNumber();
            }
            if (block == last)
                break;
        }
    }
    edit.endEditBlock();
    m_keepExtraRanges = false;
    history->setPendingName(QString());
}

namespace
{

// Switching between rich and plain text as a step of the undo history: the text changes are
// Qt's own steps of the same group, this one flips the owner's mode back and forth.
class RichModeUndoItem : public QAbstractUndoItem
{
public:
    RichModeUndoItem(std::function<void(bool)> setRich, bool becameRich)
        : m_setRich(std::move(setRich))
        , m_becameRich(becameRich)
    {
    }
    void undo() override { m_setRich(!m_becameRich); }
    void redo() override { m_setRich(m_becameRich); }

private:
    std::function<void(bool)> m_setRich;
    bool m_becameRich;
};

} // namespace

void VXTextView::toggleRichTextModeAsUndoStep(
    const QFont &plainFont, std::function<void(bool rich)> setRich)
{
    QTextDocument *text = document();
    const bool wasRich = isRichText();
    NamedUndoHistory *history = NamedUndoHistory::of(text);
    history->setPendingName(vx::localized(
        wasRich ? QStringLiteral("Make Plain Text") : QStringLiteral("Make Rich Text")));
    QTextCursor group(text);
    group.beginEditBlock();
    toggleRichTextMode();
    if (wasRich) {
        QTextCharFormat format;
        format.setFont(plainFont);
        format.setForeground(Qt::black);
        DisplayBreaks::setCharFormatOfText(text, format);
        setCurrentCharFormat(format);
    }
    text->appendUndoItem(new RichModeUndoItem(setRich, !wasRich));
    setRich(!wasRich);
    group.endEditBlock();
    history->setPendingName(QString());
}

QList<vx::Range> VXTextView::selectedRanges() const
{
    const QTextCursor cursor = textCursor();
    const vx::Range main = vx::Range::fromBounds(cursor.selectionStart(), cursor.selectionEnd());
    if (m_extraRanges.isEmpty())
        return { main };
    QList<vx::Range> ranges = m_extraRanges;
    if (main.length > 0)
        ranges.append(main);
    return normalizedRanges(ranges);
}

void VXTextView::setSelectedRanges(const QList<vx::Range> &requested)
{
    QList<vx::Range> ranges = normalizedRanges(requested);
    if (ranges.isEmpty())
        ranges = { vx::Range { textLength(), 0 } };
    const vx::Range main = ranges.takeLast();
    QTextCursor cursor(document());
    cursor.setPosition(int(main.location));
    cursor.setPosition(int(main.end()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    m_extraRanges = ranges;
    updateExtraSelections();
}

void VXTextView::selectRangesFromStart(const QList<vx::Range> &requested)
{
    QList<vx::Range> ranges = normalizedRanges(requested);
    if (ranges.isEmpty())
        ranges = { vx::Range { 0, 0 } };
    const vx::Range main = ranges.takeLast();
    QTextCursor cursor(document());
    // Inside an edit block a cursor moves without asking the layout where it stands, which
    // for a place far down a long text would lay out all of the text before it.
    cursor.beginEditBlock();
    cursor.setPosition(int(main.end()));
    cursor.setPosition(int(main.location), QTextCursor::KeepAnchor);
    cursor.endEditBlock();
    setTextCursor(cursor);
    m_extraRanges = ranges;
    updateExtraSelections();
}

QList<vx::Range> VXTextView::normalizedRanges(QList<vx::Range> ranges) const
{
    // Ranges are kept inside the text, in text order, with overlapping ones joined.
    const qsizetype length = textLength();
    for (vx::Range &range : ranges) {
        range.location = std::clamp<qsizetype>(range.location, 0, length);
        range.length = std::clamp<qsizetype>(range.length, 0, length - range.location);
    }
    std::sort(ranges.begin(), ranges.end(),
        [](const vx::Range &a, const vx::Range &b) { return a.location < b.location; });
    QList<vx::Range> result;
    for (const vx::Range &range : ranges) {
        if (!result.isEmpty() && range.location < result.last().end()) {
            result.last() = result.last().united(range);
            continue;
        }
        if (!result.isEmpty() && range.length == 0 && range.location == result.last().end())
            continue;
        result.append(range);
    }
    if (result.size() > 1)
        result.removeIf([](const vx::Range &range) { return range.length == 0; });
    return result;
}

void VXTextView::setTemporaryHighlights(const QList<QTextEdit::ExtraSelection> &highlights)
{
    m_temporaryHighlights = highlights;
    updateExtraSelections();
}

void VXTextView::updateExtraSelections()
{
    // The selected ranges come last, so they are drawn over the highlights.
    QList<QTextEdit::ExtraSelection> selections = m_temporaryHighlights;
    for (const vx::Range &range : std::as_const(m_extraRanges)) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(int(range.location));
        selection.cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        selection.format.setBackground(palette().highlight());
        selection.format.setForeground(palette().highlightedText());
        selections.append(selection);
    }
    setExtraSelections(selections);
}

QString VXTextView::undoActionName() const
{
    return NamedUndoHistory::of(document())->undoName();
}

QString VXTextView::redoActionName() const
{
    return NamedUndoHistory::of(document())->redoName();
}

void VXTextView::setShowsInvisibleCharacters(bool show)
{
    m_layoutManager.setShowsInvisibleCharacters(show);
    viewport()->update();
}

void VXTextView::startSpinner()
{
    if (!m_progressIndicator)
        return;
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->show();
}

void VXTextView::stopSpinner()
{
    if (m_progressIndicator)
        m_progressIndicator->hide();
}

bool VXTextView::shouldChangeTextInRanges(
    const QList<vx::Range> &ranges, const QStringList &replacements)
{
    if (isReadOnly())
        return false;
    return !m_changeFilter || m_changeFilter(ranges, replacements);
}

void VXTextView::invisiblesColorChanged()
{
    InvisibleCharacterMarks::UpdateInvisiblesAttributes();
    viewport()->update();
}

const QStringList &VXTextView::documentExtensions()
{
    static const QStringList extensions { QStringLiteral("text"), QStringLiteral("txt"),
        QStringLiteral("rtf"), QStringLiteral("rtfd"), QStringLiteral("doc"), QStringLiteral("htm"),
        QStringLiteral("html"), QStringLiteral("plist") };
    return extensions;
}

const QStringList &VXTextView::cleanerExtensions()
{
    static const QStringList extensions { QStringLiteral("recipack"), QStringLiteral("workflow"),
        QStringLiteral("cclibrary") };
    return extensions;
}

void VXTextView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    // What the text is drawn with now (its inset, its width) is what the ruler measures.
    if (!m_ruler->isHidden())
        m_ruler->refresh();
    QPainter painter(viewport());
    // The spelling underlines and the invisible characters are drawn where the document places
    // its text.
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRectF area = QRectF(event->rect()).translated(-offset);
    painter.save();
    painter.translate(offset);
    m_spelling->draw(painter, area);
    if (m_layoutManager.showsInvisibleCharacters())
        m_layoutManager.draw(painter, *document(), area, ViewScaling::scale(this));
    painter.restore();
    // Over the text and everything drawn with it.
    m_findIndicator->paint(painter);
}

void VXTextView::showFindIndicatorForRange(vx::Range range)
{
    m_findIndicator->showForRange(range);
}

QMimeData *VXTextView::createMimeDataFromSelection() const
{
    // What is copied or dragged is the text, without the breaks only shown: the characters of
    // a plain text; a rich text with its pictures, in forms any reader takes them from.
    const QTextCursor cursor = textCursor();
    const bool shownBreaks = DisplayBreaks::any(*document());
    if (isRichText())
        return CopiedText::richSelection(
            cursor, shownBreaks ? DisplayBreaks::fragmentWithout(cursor) : cursor.selection());
    if (!shownBreaks)
        return QTextEdit::createMimeDataFromSelection();
    QString text
        = DisplayBreaks::textWithout(*document(), cursor.selectionStart(), cursor.selectionEnd());
    text.replace(QChar::ParagraphSeparator, u'\n');
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

void VXTextView::insertFromMimeData(const QMimeData *source)
{
    // With smart copy and paste, a word or phrase pasted against another word gets the space
    // between them, in the same undo step.
    const QTextCursor selection = textCursor();
    const qsizetype start = selection.selectionStart();
    TypingSubstitutions::PasteSpaces spaces;
    if (m_textChecking.smartCopyPaste && source->hasText() && !isReadOnly())
        spaces = TypingSubstitutions::smartPasteSpaces(
            characterAt(start - 1), source->text(), characterAt(selection.selectionEnd()));
    keepShownBreaksOut(this);
    QTextCursor group(document());
    group.beginEditBlock();
    insertMimeDataWithLineFeeds(source);
    if (spaces.after)
        textCursor().insertText(QStringLiteral(" "));
    if (spaces.before) {
        QTextCursor space(document());
        space.setPosition(int(start));
        space.insertText(QStringLiteral(" "));
    }
    // A pasted or dropped paragraph too long to lay out at each key is shown broken, in the
    // same step.
    int from = int(start);
    int to = textCursor().position();
    DisplayBreaks::breakLongParagraphs(document(), from, to);
    group.endEditBlock();
}

std::optional<vx::AttributedString> VXTextView::pastedRtf(
    const QMimeData *source, QStringList *leftOutPictures) const
{
    // Qt's own rich text (from a view of this program) is read by Qt; RTF, which word
    // processors offer first and some offer alone, by our reader, which keeps every font, size
    // and paragraph style it carries.
    // The suite's own windows hand on RTFD too, which keeps attachments RTF cannot carry.
    vx::Error error;
    const QString rtfdType = QString::fromLatin1(vx::PasteboardTypeRTFD);
    if (source->hasFormat(vx::ClipboardPasteboard::privateMimeType())) {
        const QList<vx::PasteboardItem> items = vx::ClipboardPasteboard::itemsFromMimeData(source);
        if (!items.isEmpty() && items.constFirst().hasType(rtfdType)) {
            if (std::optional<vx::RichTextDocument> read
                = vx::Rtfd::readFlat(items.constFirst().dataForType(rtfdType), &error)) {
                LineConverter::convertToInternalNewLine(read->text);
                if (leftOutPictures)
                    *leftOutPictures = read->leftOutPictures;
                return std::move(read->text);
            }
            vx::log("The pasted RTFD cannot be read: %@", error);
        }
    }
    const QString rtfType
        = vx::ClipboardPasteboard::mimeTypeFor(QString::fromLatin1(vx::PasteboardTypeRTF));
    if (!source->hasFormat(rtfType) || source->hasFormat(QStringLiteral("application/x-qrichtext")))
        return std::nullopt;
    std::optional<vx::RichTextDocument> read = vx::RtfReader().read(source->data(rtfType), &error);
    if (!read) {
        vx::log("The pasted RTF cannot be read: %@", error);
        return std::nullopt;
    }
    LineConverter::convertToInternalNewLine(read->text);
    if (leftOutPictures)
        *leftOutPictures = read->leftOutPictures;
    return std::move(read->text);
}

void VXTextView::tellPicturesLeftOut(const QStringList &names)
{
    if (names.isEmpty())
        return;
    // Told once the paste or drop is over: a drop's source waits until it is.
    QTimer::singleShot(0, this, [this, names] {
        vx::Alert alert;
        alert.messageText = vx::localized(QStringLiteral("Some pictures were left out."));
        alert.informativeText
            = vx::localized(QStringLiteral("The pasted text refers to pictures it does not hold, "
                                           "or that are no picture files: %1."))
                  .arg(vx::picturesLeftOutText(names));
        alert.style = vx::Alert::Style::Informational;
        alert.window = window();
        vx::Alerts::shared().run(alert);
    });
}

bool VXTextView::canInsertFromMimeData(const QMimeData *source) const
{
    // Pictures too: a plain text says why it takes none.
    const QStringList formats = source->formats();
    return QTextEdit::canInsertFromMimeData(source) || source->hasHtml()
        || source->hasFormat(
            vx::ClipboardPasteboard::mimeTypeFor(QString::fromLatin1(vx::PasteboardTypeRTF)))
        || source->hasImage() || source->hasUrls()
        || std::any_of(formats.cbegin(), formats.cend(),
            [](const QString &format) { return format.startsWith(QLatin1String("image/")); });
}

bool VXTextView::insertPictures(const QMimeData *source)
{
    // A pipe, a device or a huge file is refused whole, and said why, rather than coming in
    // as its address.
    if (const QStringList refused = PastedPictures::refusedFiles(*source); !refused.isEmpty()) {
        QTimer::singleShot(0, this, [this, refused] {
            vx::Alert alert;
            alert.messageText = refused.size() == 1
                ? vx::localized(QStringLiteral("The file can\u2019t be put into the text."))
                : vx::localized(QStringLiteral("The files can\u2019t be put into the text."));
            alert.informativeText = refused.join(u'\n') + u'\n'
                + vx::localized(QStringLiteral("Nothing was inserted."));
            alert.style = vx::Alert::Style::Informational;
            alert.window = window();
            vx::Alerts::shared().run(alert);
        });
        return true;
    }
    // Files the data names are pictures when all of them are; image data counts where the
    // data has no text to paste instead.
    QList<vx::TextAttachment> pictures;
    if (source->hasUrls()) {
        const PastedPictures::Files files = PastedPictures::pictureFiles(*source);
        if (files.others == 0)
            pictures = files.pictures;
    }
    if (pictures.isEmpty() && (!source->hasText() || source->text().isEmpty())) {
        if (std::optional<vx::TextAttachment> image = PastedPictures::imageData(*source))
            pictures.append(*image);
    }
    if (pictures.isEmpty())
        return false;
    if (!acceptRichText()) {
        // Told once the paste or drop is over: a drop's source waits until it is.
        QTimer::singleShot(0, this, [this, count = pictures.size()] {
            vx::Alert alert;
            alert.messageText = count == 1
                ? vx::localized(QStringLiteral("The picture can\u2019t be put into plain text."))
                : vx::localized(QStringLiteral("The pictures can\u2019t be put into plain text."));
            alert.informativeText = vx::localized(
                QStringLiteral("Nothing was inserted. Choose Make Rich Text in the Format menu "
                               "to add pictures."));
            alert.style = vx::Alert::Style::Informational;
            alert.window = window();
            vx::Alerts::shared().run(alert);
        });
        return true;
    }
    // The pictures take the attributes of the text at the caret, as typing would.
    QTextCursor cursor = textCursor();
    const vx::Attributes attributes
        = vx::TextDocumentBridge::attributes(cursor.charFormat(), *document());
    vx::TextDocumentBridge::insert(PastedPictures::asText(pictures, attributes), cursor);
    setTextCursor(cursor);
    return true;
}

namespace
{

// The pasted or dropped data with the HTML that QTextEdit reads nested no deeper than Qt reads
// quickly (vx::Html::withBoundedNesting); nothing when it needs no change, which is nearly
// always.
std::unique_ptr<QMimeData> withBoundedNesting(const QMimeData *source)
{
    const QString qtRichText = QStringLiteral("application/x-qrichtext");
    std::unique_ptr<QMimeData> flattened;
    const auto flatten = [&](const QString &html, const auto &put) {
        const QString flat = vx::Html::withBoundedNesting(html);
        if (flat.size() == html.size() && flat == html)
            return;
        if (!flattened) {
            flattened = std::make_unique<QMimeData>();
            for (const QString &format : source->formats())
                flattened->setData(format, source->data(format));
        }
        put(flat);
    };
    if (source->hasFormat(qtRichText)) {
        flatten(QString::fromUtf8(source->data(qtRichText)),
            [&](const QString &flat) { flattened->setData(qtRichText, flat.toUtf8()); });
    }
    if (source->hasHtml())
        flatten(source->html(), [&](const QString &flat) { flattened->setHtml(flat); });
    return flattened;
}

} // namespace

void VXTextView::insertMimeDataWithLineFeeds(const QMimeData *source)
{
    // A rich view takes RTF before HTML or plain text; a plain view takes the characters of
    // RTF offered without plain text.
    if (acceptRichText() || !source->hasText()) {
        QStringList leftOutPictures;
        if (std::optional<vx::AttributedString> rtf = pastedRtf(source, &leftOutPictures)) {
            if (acceptRichText()) {
                QTextCursor cursor = textCursor();
                vx::TextDocumentBridge::insert(*rtf, cursor);
                setTextCursor(cursor);
                tellPicturesLeftOut(leftOutPictures);
            } else {
                QMimeData plain;
                plain.setText(rtf->string());
                QTextEdit::insertFromMimeData(&plain);
            }
            return;
        }
    }
    if (insertPictures(source))
        return;
    // HTML (from a browser, another program) is read by our reader, which takes the pictures of
    // local files it refers to into the text and never reaches the network.
    const QString qtRichText = QStringLiteral("application/x-qrichtext");
    if (acceptRichText() && source->hasHtml() && !source->hasFormat(qtRichText)) {
        QTextCursor cursor = textCursor();
        QStringList leftOutPictures;
        vx::TextDocumentBridge::insert(
            vx::Html::importHtml(source->html().toUtf8(), document()->defaultFont(),
                vx::Html::PictureSources::LocalFiles, &leftOutPictures),
            cursor);
        setTextCursor(cursor);
        tellPicturesLeftOut(leftOutPictures);
        return;
    }
    // A plain view takes the text of HTML offered without plain text, as any plain editor does.
    if (!acceptRichText() && !source->hasText() && source->hasHtml()) {
        QString text
            = vx::Html::importHtml(source->html().toUtf8(), document()->defaultFont()).string();
        text.remove(QChar::ObjectReplacementCharacter);
        text.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
        vx::AttributedString lines(text);
        if (!lines.isEmpty())
            LineConverter::convertToInternalNewLine(lines);
        QMimeData plain;
        plain.setText(lines.string());
        QTextEdit::insertFromMimeData(&plain);
        return;
    }
    // Qt's own rich text (from a view of this program) is left as it is; plain text comes in
    // with line feeds, whatever breaks it had.
    const bool rich = acceptRichText() && source->hasFormat(qtRichText);
    if (rich || !source->hasText()) {
        const std::unique_ptr<QMimeData> flattened
            = acceptRichText() ? withBoundedNesting(source) : nullptr;
        QTextEdit::insertFromMimeData(flattened ? flattened.get() : source);
        return;
    }
    vx::AttributedString text(source->text());
    if (!text.isEmpty())
        LineConverter::convertToInternalNewLine(text);
    QMimeData plain;
    plain.setText(text.string());
    QTextEdit::insertFromMimeData(&plain);
}

QString VXTextView::fileToOpen(const QStringList &files, Qt::KeyboardModifiers modifiers) const
{
    // Ctrl stands for the Command key: with it held the drop is left to QTextEdit.
    if (modifiers & Qt::ControlModifier)
        return {};
    if (modifiers & Qt::AltModifier)
        return files.value(0);
    for (const QString &file : files) {
        const QString extension = QFileInfo(file).suffix();
        if (documentExtensions().contains(extension) || cleanerExtensions().contains(extension))
            return file;
    }
    return {};
}

void VXTextView::dropEvent(QDropEvent *event)
{
    QStringList files;
    if (event->mimeData()->hasUrls()) {
        for (const QUrl &url : event->mimeData()->urls())
            if (url.isLocalFile())
                files.append(url.toLocalFile());
    }
    const QString file = files.isEmpty() ? QString() : fileToOpen(files, event->modifiers());
    if (file.isEmpty()) {
        QTextEdit::dropEvent(event);
        return;
    }
    DocumentController &controller = DocumentController::sharedDocumentController();
    if (cleanerExtensions().contains(QFileInfo(file).suffix()))
        controller.openApplicationFile(file);
    else
        controller.openDocumentInBackground(file);
    event->acceptProposedAction();
}

void VXTextView::mousePressEvent(QMouseEvent *event)
{
    // Ctrl (the Command key) while selecting adds a range to the selection.
    const bool adding = event->button() == Qt::LeftButton
        && (event->modifiers() & Qt::ControlModifier) && textCursor().hasSelection();
    if (adding) {
        const QTextCursor cursor = textCursor();
        m_extraRanges.append(vx::Range::fromBounds(cursor.selectionStart(), cursor.selectionEnd()));
        m_extraRanges = normalizedRanges(m_extraRanges);
    } else {
        m_extraRanges.clear();
    }
    updateExtraSelections();
    QTextEdit::mousePressEvent(event);
}

namespace
{

// Qt reckons a height times a hundred in whole numbers: taller than this, the figure is wrong.
constexpr double TallestQtReckons = 20'000'000;

// How much of the text Qt's own layout has laid out so far, by its characters.
double laidOutShare(const QTextDocument &text)
{
    const int laidOutTo = LaidOutText::firstNotLaidOut(text);
    return laidOutTo > 0 ? double(laidOutTo) / std::max(1, text.characterCount()) : 1.0;
}

} // namespace

void VXTextView::documentSizeChanged(const QSizeF &laidOut)
{
    m_laidOutSize = laidOut;
    if (!m_tall) {
        // Qt's own layout tells what it has laid out so far, and the view what the whole may
        // be: the share of the characters laid out. Other layouts tell the whole, which Qt
        // takes as it is.
        const QTextDocument *text = document();
        if (text->documentLayout()->inherits("QTextDocumentLayout"))
            m_tall = laidOut.height() / laidOutShare(*text) > TallestQtReckons;
        if (!m_tall) {
            QMetaObject::invokeMethod(this, "_q_adjustScrollbars", Qt::DirectConnection);
            return;
        }
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    adjustTallScrollRange();
}

void VXTextView::adjustTallScrollRange()
{
    if (!m_tall)
        return;
    const double height = m_laidOutSize.height() / laidOutShare(*document());
    const QSize shown = viewport()->size();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setRange(0,
        int(std::min(double(std::numeric_limits<int>::max()), std::ceil(height) - shown.height())));
    vertical->setPageStep(shown.height());
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, qMax(0, int(m_laidOutSize.width()) - shown.width()));
    horizontal->setPageStep(shown.width());
}

void VXTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    adjustTallScrollRange();
}

bool VXTextView::waitsForLayout(QKeyEvent *event)
{
    if (!m_keysWaitingForLayout.empty()) {
        m_keysWaitingForLayout.emplace_back(event->clone());
        return true;
    }
    if (!event->matches(QKeySequence::MoveToEndOfDocument)
        && !event->matches(QKeySequence::SelectEndOfDocument))
        return false;
    // Only Qt's own layout lays a text out from the top down; ours places any paragraph at once.
    if (!document()->documentLayout()->inherits("QTextDocumentLayout")
        || document()->pageSize().isNull() || LaidOutText::firstNotLaidOut(*document()) < 0)
        return false;
    m_keysWaitingForLayout.emplace_back(event->clone());
    if (!m_layoutWait) {
        m_layoutWait = new QTimer(this);
        m_layoutWait->setInterval(10);
        connect(m_layoutWait, &QTimer::timeout, this, &VXTextView::takeKeysWaitingForLayout);
    }
    m_layoutWaitFrom = -1;
    m_layoutWaitTurnsStill = 0;
    m_layoutWait->start();
    viewport()->setCursor(Qt::BusyCursor);
    return true;
}

void VXTextView::takeKeysWaitingForLayout()
{
    // A layout that stops moving on for a while (paused, or stuck) is waited for no longer.
    constexpr int TurnsStill = 50;
    const int laidOut = LaidOutText::firstNotLaidOut(*document());
    m_layoutWaitTurnsStill = laidOut == m_layoutWaitFrom ? m_layoutWaitTurnsStill + 1 : 0;
    m_layoutWaitFrom = laidOut;
    if (laidOut >= 0 && m_layoutWaitTurnsStill < TurnsStill)
        return;
    m_layoutWait->stop();
    viewport()->unsetCursor();
    std::vector<std::unique_ptr<QKeyEvent>> keys = std::move(m_keysWaitingForLayout);
    m_keysWaitingForLayout.clear();
    for (std::unique_ptr<QKeyEvent> &key : keys) {
        // A key that waits again takes those after it along.
        if (!m_keysWaitingForLayout.empty()) {
            m_keysWaitingForLayout.push_back(std::move(key));
            continue;
        }
        keyPressEvent(key.get());
    }
}

void VXTextView::keyPressEvent(QKeyEvent *event)
{
    if (waitsForLayout(event)) {
        event->accept();
        return;
    }
    if (!m_extraRanges.isEmpty() && !QKeySequence(event->key()).isEmpty()
        && event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift
        && event->key() != Qt::Key_Alt && event->key() != Qt::Key_Meta) {
        m_extraRanges.clear();
        updateExtraSelections();
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        event->accept();
        return;
    }
    if (!isReadOnly()
        && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        if (event->matches(QKeySequence::Undo))
            undo();
        else
            redo();
        event->accept();
        return;
    }
    const bool typing = !isReadOnly()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && ((event->text().size() == 1 && event->text()[0].isPrint())
            || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    if (!typing) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // Corrections and links apply to a word typed here, not to one the user only typed after.
    keepShownBreaksOut(this);
    const bool endsTypedWord
        = !textCursor().hasSelection() && m_spelling->typingPosition() == textCursor().position();
    if (!substituteTypedCharacter(event->text()))
        QTextEdit::keyPressEvent(event);
    const qsizetype position = textCursor().position();
    if (isWordSeparator(characterAt(position - 1))) {
        m_spelling->setTypingPosition(-1);
        if (endsTypedWord)
            wordSeparatorTyped(position - 1);
    } else {
        m_spelling->setTypingPosition(int(position));
    }
}
