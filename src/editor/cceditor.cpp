/*
 * Shows the steps of one subroutine of a cleaner as a column of boxes and edits them. Insertions
 * and removals go to the subroutine first; synchronizeViewWithActions then throws the boxes away
 * and builds new ones, so box i, step i and index i of the list view's selection mean the same
 * step. A rebuild clears the selection, so commands read it before they change the steps. The note
 * field below the list follows a single selected step through m_currentAtom. Methods ending in
 * NoDirty leave the change count alone; their plain counterparts update it.
 */
#include "src/editor/cceditor.h"

#include "model/attributedstringpasteboard.h"
#include "model/ccmanager.h"
#include "model/xcleanerlibrary.h"
#include "platform/core/attributedstring.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "src/editor/formatter/recipackformatter.h"
#include "src/editor/vxcleaneraction.h"
#include "src/editor/vxcleaneractionmanager.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace
{

// Stands in the note field while no step, or more than one, is selected.
QString selectSingleItemText()
{
    return vx::localized(QStringLiteral("SelectSingleItem"));
}

// Keeps the list as wide as the visible area; the list sets its own height.
class StepScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base class settles the viewport first, then the list is fitted to it. In a 400 x 600
        // viewport a list 250 high is stretched to 600, so it also takes clicks below the last
        // step, while one 900 high keeps its height and scrolls.
        QScrollArea::resizeEvent(event);
        if (widget())
            widget()->resize(viewport()->width(), qMax(widget()->height(), viewport()->height()));
    }
};

} // namespace

CCEditor::CCEditor(QObject *parent)
    : QObject(parent)
{
    VXCleanerActionManager::shared();
    // The atom source list and the placeholder note must be set before buildView, which puts both
    // into the widgets.
    m_atomSources = new CCActionAtomSourceList(this);
    m_currentUserNote = selectSingleItemText();
    buildView();
    m_atomSources->setDelegate(this);
    // The callback holds the editor through a QPointer, so a notification that arrives once the
    // editor is gone does nothing.
    m_libraryObserver = vx::DistributedNotificationCenter::shared().observe(
        VXCleanerLibraryChangedNotification, QString(),
        [self = QPointer<CCEditor>(this)](const auto &) {
            if (self)
                self->libraryChanged();
        });
    m_subroutinesObserver = vx::NotificationCenter::local().addObserver(
        SubroutinesChangedNotification, nullptr, [this](const auto &) { subroutinesChanged(); });
    // The same value that attaching a cleaner or emptying the editor passes to updateChangeCount;
    // edits pass 0.
    m_changeCount = 2;
}

CCEditor::~CCEditor()
{
    // Connections and observers go first, so that no callback reaches a half-destroyed editor. The
    // boxes go before m_view, because removing them still uses the list view and the note field
    // inside it.
    disconnect(m_nameConnection);
    if (m_libraryObserver >= 0)
        vx::DistributedNotificationCenter::shared().removeObserver(m_libraryObserver);
    vx::NotificationCenter::local().removeObserver(m_subroutinesObserver);
    m_currentAtom.reset();
    removeAllItemsNoDirty();
    delete m_view.data();
}

void CCEditor::buildView()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("CCEditor"));
    auto *outer = new QVBoxLayout(m_view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_mainSplitter = new QSplitter(Qt::Horizontal, m_view);
    m_mainSplitter->setObjectName(QStringLiteral("mainSplitter"));
    m_mainSplitter->setChildrenCollapsible(false);
    outer->addWidget(m_mainSplitter, 1);

    auto *leftPane = new QWidget;
    leftPane->setObjectName(QStringLiteral("leftPane"));
    leftPane->setMinimumWidth(470);
    auto *leftLayout = new QVBoxLayout(leftPane);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_notesSplitter = new QSplitter(Qt::Vertical, leftPane);
    m_notesSplitter->setObjectName(QStringLiteral("notesSplitter"));
    leftLayout->addWidget(m_notesSplitter);

    m_scrollArea = new StepScrollArea;
    m_scrollArea->setObjectName(QStringLiteral("actionContentScrollView"));
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollArea->verticalScrollBar()->setSingleStep(45);
    m_listView = new CCActionListView;
    m_listView->setObjectName(QStringLiteral("actionContentView"));
    m_scrollArea->setWidget(m_listView);
    m_listView->setDelegate(this);
    m_notesSplitter->addWidget(m_scrollArea);

    m_noteField = new QPlainTextEdit;
    m_noteField->setObjectName(QStringLiteral("noteField"));
    m_noteField->setMaximumHeight(87);
    m_noteField->setTabChangesFocus(true);
    m_noteField->setPlainText(m_currentUserNote);
    m_noteField->setReadOnly(true);
    // The flag is set only while a single step is selected, so text shown in the read-only field
    // is not taken for a note the user typed.
    connect(m_noteField, &QPlainTextEdit::textChanged, this, [this] {
        if (m_currentUserNoteEditable)
            setCurrentUserNote(m_noteField->toPlainText());
    });
    m_notesSplitter->addWidget(m_noteField);
    // Extra height goes to the step list; the note field stays at 87 pixels at most.
    m_notesSplitter->setStretchFactor(0, 1);

    QWidget *rightPane = m_atomSources->view();
    rightPane->setObjectName(QStringLiteral("rightPane"));
    rightPane->setMinimumWidth(175);
    rightPane->setMaximumWidth(300);
    m_mainSplitter->addWidget(leftPane);
    m_mainSplitter->addWidget(rightPane);
    m_mainSplitter->setStretchFactor(0, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 4, 6, 4);
    m_dumpButton = new QPushButton(vx::localized(QStringLiteral("Dump")));
    m_dumpButton->setObjectName(QStringLiteral("dumpButton"));
    // Read once, while the view is built: a later change of the setting does not show or hide the
    // button of an open editor.
    m_dumpButton->setVisible(vx::UserDefaults::standard().boolForKey(QStringLiteral("DebugCCEditor")));
    connect(m_dumpButton, &QPushButton::clicked, this, &CCEditor::dumpList);
    buttons->addWidget(m_dumpButton);
    buttons->addStretch();
    outer->addLayout(buttons);

    buildMenu();
}

void CCEditor::buildMenu()
{
    m_actionMenu = new QMenu(m_view);
    m_actionMenu->setObjectName(QStringLiteral("actionMenu"));
    // Each action carries its Command as data, which lets the one handler at the end of this
    // method ask validateCommand about every entry.
    const auto add = [this](const char *title, Command command, std::function<void()> run) {
        QAction *action = m_actionMenu->addAction(vx::localized(QString::fromUtf8(title)));
        action->setData(int(command));
        connect(action, &QAction::triggered, this, std::move(run));
    };
    add("Cut", Command::Cut, [this] { cut(); });
    add("Copy", Command::Copy, [this] { copy(); });
    add("Copy as Text", Command::CopyText, [this] { copyTextRepresentation(); });
    add("Copy as Image", Command::CopyImage, [this] { copyImageRepresentation(); });
    add("Paste", Command::Paste, [this] { paste(); });
    add("Duplicate", Command::Duplicate, [this] { duplicate(); });
    add("Delete", Command::Delete, [this] { deleteItem(); });
    m_actionMenu->addSeparator();
    add("Enable", Command::Enable, [this] { enable(); });
    add("Disable", Command::Disable, [this] { disable(); });
    add("Expand", Command::Expand, [this] { expand(); });
    add("Collapse", Command::Collapse, [this] { collapse(); });
    m_actionMenu->addSeparator();
    add("Select Conditional Block", Command::SelectConditional, [this] { selectConditional(); });
    add("Enable Conditional Block", Command::EnableConditional, [this] { enableConditional(); });
    add("Disable Conditional Block", Command::DisableConditional, [this] { disableConditional(); });
    add("Expand Conditional Block", Command::ExpandConditional, [this] { expandConditional(); });
    add("Collapse Conditional Block", Command::CollapseConditional, [this] { collapseConditional(); });
    m_actionMenu->addSeparator();
    add("Select All", Command::SelectAll, [this] { selectAll(); });
    // Checked anew at each opening, since the selection and the pasteboard change in between.
    // Separators carry no command; their empty data would read as 0.
    connect(m_actionMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction *action : m_actionMenu->actions())
            if (!action->isSeparator())
                action->setEnabled(validateCommand(Command(action->data().toInt())));
    });
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listView, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &point) { m_actionMenu->popup(m_listView->mapToGlobal(point)); });
}

void CCEditor::attachedToWindowNotification(QWidget *window)
{
    m_myWindow = window;
    m_listView->setFocus();
}

void CCEditor::attachToCleaner(const VXCleanerPtr &cleaner)
{
    // No cleaner means an empty editor; otherwise the main subroutine is the one opened.
    if (!cleaner) {
        makeEmpty();
        return;
    }
    attachToCleaner(cleaner, cleaner->mainSubroutine());
}

// Switches the editor to a cleaner and one of its subroutines; selectSubroutine comes through here
// too, with the cleaner unchanged. The new pointers must be stored before
// synchronizeViewWithActions, which reads the steps from m_currentSubroutine. A null subroutine
// gives an empty list.
void CCEditor::attachToCleaner(const VXCleanerPtr &cleaner, const VXSubroutinePtr &subroutine)
{
    // Without this, a rename of the cleaner shown before would still be reported from here, and
    // attaching the same cleaner again would report each rename twice.
    disconnect(m_nameConnection);
    m_currentCleaner = cleaner;
    m_currentSubroutine = subroutine;
    m_currentSubroutineName = subroutine ? subroutine->name() : QString();
    synchronizeViewWithActions();
    updateChangeCount(2);
    selectionChangedNotification({});
    if (cleaner) {
        // The lambda takes the plain pointer because a shared one, stored in the cleaner's own
        // connection, would keep the cleaner alive. The pointer is valid whenever the lambda runs,
        // as the cleaner itself is the sender.
        VXCleaner *raw = cleaner.get();
        m_nameConnection = connect(raw, &RQObservable::objectChanged, this, [raw](const QString &key) {
            if (key == QLatin1String("name"))
                CCManager::shared().cleanerWasRenamed(*raw);
        });
    }
}

// Lets go of the cleaner without touching its steps: only the boxes and the editor's references
// go.
void CCEditor::makeEmpty()
{
    disconnect(m_nameConnection);
    removeAllItemsNoDirty();
    m_currentCleaner.reset();
    m_currentSubroutine.reset();
    updateChangeCount(2);
}

void CCEditor::selectSubroutine(const QString &name)
{
    if (!m_currentCleaner)
        return;
    // A name the cleaner does not have leaves the current subroutine open.
    if (const VXSubroutinePtr routine = m_currentCleaner->subroutineWithName(name))
        attachToCleaner(m_currentCleaner, routine);
}

// A negative index appends, and an index equal to the step count also puts the steps at the end. A
// larger one is logged and inserts nothing.
void CCEditor::addMultipleEntriesNoDirty(const QVariantList &steps, int index)
{
    if (!m_currentSubroutine)
        return;
    if (index > m_currentSubroutine->count()) {
        vx::log("Steps not inserted: index %ld beyond the %ld steps", qint64(index),
            qint64(m_currentSubroutine->count()));
        return;
    }
    // The rebuild below empties and refills the list, which can move the scroll bars.
    const QPoint scroll = scrollPosition();
    for (const QVariant &step : steps) {
        const VXActionAtomPtr atom = VXActionAtom::atomWithDictionary(step.toMap());
        // The index moves on with each step, so the new steps keep their order: two steps put in
        // at 1 land at 1 and 2, and the old step 1 becomes step 3.
        if (index >= 0)
            m_currentSubroutine->insertObject(atom, index++);
        else
            m_currentSubroutine->addObject(atom);
    }
    synchronizeViewWithActions();
    restoreScrollPosition(scroll);
}

void CCEditor::addMultipleEntries(const QVariantList &steps, int index)
{
    addMultipleEntriesNoDirty(steps, index);
    updateChangeCount(0);
}

void CCEditor::addEntry(const QVariantMap &step, int index)
{
    addMultipleEntries(QVariantList { step }, index);
}

void CCEditor::removeItems(const std::set<int> &indexes)
{
    if (!m_currentSubroutine || indexes.empty())
        return;
    // Indexes outside the subroutine are dropped. The rest go in one call, because removing them
    // one at a time would shift the later ones: once step 1 is gone, the step that was 3 is at 2.
    RQIndexSet valid;
    for (int i : indexes)
        if (i >= 0 && i < m_currentSubroutine->count())
            valid.insert(i);
    const QPoint scroll = scrollPosition();
    m_currentSubroutine->removeObjectsAtIndexes(valid);
    updateChangeCount(0);
    synchronizeViewWithActions();
    restoreScrollPosition(scroll);
}

void CCEditor::remove(VXCleanerActionContainerView *view)
{
    // The position is looked up at the moment of the call, since insertions and removals shift it.
    // A view that is not in the list gives -1 and removes nothing.
    const int index = int(actionViewArray().indexOf(view));
    if (index >= 0)
        removeItems({ index });
}

// Takes away the boxes only; the steps stay in the subroutine, from which
// synchronizeViewWithActions can build new boxes.
void CCEditor::removeAllItemsNoDirty()
{
    for (VXCleanerActionContainer *box : std::as_const(m_currentActionList)) {
        m_listView->removeLayoutSubview(box->view());
        // Later: a box's own remove button may be what started this rebuild.
        box->deleteLater();
    }
    m_currentActionList.clear();
    m_listView->clearSelection();
    // The boxes are gone: a note typed from now on must not reach a step that is no longer
    // selected (or no longer in the list).
    selectionChangedNotification({});
    m_listView->layoutViews();
}

void CCEditor::removeAllItems()
{
    removeAllItemsNoDirty();
    updateChangeCount(0);
}

void CCEditor::tagForDeletion(const std::set<int> &indexes)
{
    if (!m_currentSubroutine)
        return;
    // Steps are remembered by object rather than by index, so the tags stay right when other steps
    // are inserted or removed before deleteTaggedEntries runs. Tags add up over several calls.
    for (int i : indexes)
        if (i >= 0 && i < m_currentSubroutine->count())
            m_taggedItems << m_currentSubroutine->objectAtIndex(i);
}

void CCEditor::deleteTaggedEntries()
{
    if (m_currentSubroutine)
        for (const VXActionAtomPtr &atom : std::as_const(m_taggedItems))
            m_currentSubroutine->removeObject(atom);
    // Emptied with or without a subroutine, so the next round of tagging starts from nothing.
    m_taggedItems.clear();
    synchronizeViewWithActions();
}

// Builds one box per step of m_currentSubroutine, in the same order. Nothing of the old boxes is
// kept, so callers that want the scroll position back must save it before and restore it after.
// Without a subroutine the list stays empty.
void CCEditor::synchronizeViewWithActions()
{
    removeAllItemsNoDirty();
    QList<VXCleanerActionContainer *> boxes;
    if (m_currentSubroutine) {
        for (const VXActionAtomPtr &atom : m_currentSubroutine->items()) {
            VXCleanerActionContainer *box
                = VXCleanerActionManager::shared().controllerFromActionAtom(atom);
            // The editor owns the box, so one still waiting for its deleteLater is deleted with
            // the editor.
            box->setParent(this);
            box->setDelegate(this);
            boxes << box;
        }
    }
    // Must be set before resetSubroutineList: its notification leads to subroutinesChanged, which
    // goes through this list, and the new boxes have to be told as well.
    m_currentActionList = boxes;
    resetSubroutineList();
    for (VXCleanerActionContainer *box : boxes)
        m_listView->addLayoutSubview(box->view(), false);
    m_listView->layoutViews();
}

QList<VXCleanerActionContainerView *> CCEditor::actionViewArray() const
{
    QList<VXCleanerActionContainerView *> views;
    for (VXCleanerActionContainer *box : m_currentActionList)
        views << box->view();
    return views;
}

std::set<int> CCEditor::currentSelection() const
{
    return m_listView->selection();
}

bool CCEditor::isSelected(const VXCleanerActionContainer *box) const
{
    // The list holds non-const pointers, so the lookup needs the cast; the box is not changed. A
    // box that is not in the list gives -1 and counts as unselected.
    const int index = int(m_currentActionList.indexOf(const_cast<VXCleanerActionContainer *>(box)));
    return index >= 0 && m_listView->selection().count(index);
}

// Gives the selected steps as dictionaries, the form that copying, duplicating and the text
// representation start from. The selection is an ordered set, so the steps come in list order:
// selecting step 4 and then step 1 still gives 1, 4.
QVariantList CCEditor::clipRepresentation() const
{
    QVariantList steps;
    if (!m_currentSubroutine)
        return steps;
    for (int i : m_listView->selection())
        if (i < m_currentSubroutine->count())
            steps << m_currentSubroutine->objectAtIndex(i)->dictionary();
    return steps;
}

QStringList CCEditor::subroutineList() const
{
    QStringList names;
    if (m_currentCleaner)
        for (const VXSubroutinePtr &routine : m_currentCleaner->subroutineArray())
            names << routine->name();
    return names;
}

QByteArray CCEditor::quicklookPreviewData() const
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one pixel is one point, so a list of 500 x 800 pixels exactly fills a
    // page of 500 x 800 points without margins.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(m_listView->size(), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    m_listView->render(&painter);
    // Ending the painter writes the rest of the PDF into the buffer; it has to happen before the
    // bytes are returned.
    painter.end();
    return pdf;
}

// Carries a note both ways: typed text goes from the field to the step in m_currentAtom, and the
// note of a newly selected step goes into the field. While m_currentAtom is empty, no step is
// written to.
void CCEditor::setCurrentUserNote(const QString &note)
{
    if (note == m_currentUserNote)
        return;
    m_currentUserNote = note;
    if (m_currentAtom)
        m_currentAtom->setUserNote(note);
    // Typed text is already in the field, and setting it again would throw the cursor back to the
    // start. When the field does need new text, its signals are blocked so that the change is not
    // taken for typing.
    if (m_noteField->toPlainText() != note) {
        QSignalBlocker block(m_noteField);
        m_noteField->setPlainText(note);
    }
    emit currentUserNoteChanged(note);
}

void CCEditor::setNoteEditable(bool editable)
{
    m_currentUserNoteEditable = editable;
    m_noteField->setReadOnly(!editable);
    emit currentUserNoteEditableChanged(editable);
}

// Exactly one selected step makes the note field editable and ties it to that step; none or
// several show the placeholder, read-only. An index past the last box leaves the field and
// m_currentAtom as they were.
void CCEditor::selectionChangedNotification(const std::set<int> &selection)
{
    if (selection.size() == 1) {
        const int index = *selection.begin();
        if (index >= m_currentActionList.size())
            return;
        // Cleared first, so the new step's note does not overwrite the old step's.
        m_currentAtom.reset();
        setCurrentUserNote(m_currentActionList.at(index)->userNote());
        m_currentAtom = m_currentActionList.at(index)->atom();
        setNoteEditable(true);
        return;
    }
    // The step is let go first, or the placeholder would be written into it as its note.
    m_currentAtom.reset();
    setCurrentUserNote(selectSingleItemText());
    setNoteEditable(false);
}

void CCEditor::recalculateLayout()
{
    m_listView->layoutViews();
}

void CCEditor::copy()
{
    const QVariantList steps = clipRepresentation();
    // An empty selection leaves the pasteboard as it is.
    if (steps.isEmpty())
        return;
    vx::Pasteboard board = vx::Pasteboard::general();
    board.declareTypes({ CCActionListView::CopyType });
    board.setData(vx::PropertyList::write(steps, vx::PropertyList::Format::Xml),
        CCActionListView::CopyType);
}

void CCEditor::cut()
{
    const std::set<int> selection = m_listView->selection();
    if (selection.empty())
        return;
    // Copying comes first, because removeItems rebuilds the list and so clears the selection that
    // copy reads.
    copy();
    removeItems(selection);
}

void CCEditor::deleteItem()
{
    removeItems(m_listView->selection());
}

void CCEditor::paste()
{
    const std::set<int> selection = m_listView->selection();
    // The steps go in after the last selected one: with steps 1 and 3 selected they start at 4.
    // With no selection, -1 appends them.
    const int index = selection.empty() ? -1 : *selection.rbegin() + 1;
    const QByteArray data = vx::Pasteboard::general().dataForType(CCActionListView::CopyType);
    if (!data.isNull()) {
        const QVariant steps = vx::PropertyList::read(data);
        if (steps.typeId() == QMetaType::QVariantList)
            addMultipleEntries(steps.toList(), index);
        else
            vx::log("The copied steps on the pasteboard are unreadable");
    }
    // A successful paste has already cleared the selection in its rebuild; this also clears it
    // when nothing was inserted.
    m_listView->clearSelection();
    selectionChangedNotification({});
}

void CCEditor::duplicate()
{
    // Taken once before the loop, since the first addEntry rebuilds the list and clears the
    // selection. The copies go to the end of the subroutine, not next to their originals.
    const QVariantList steps = clipRepresentation();
    for (const QVariant &step : steps)
        addEntry(step.toMap(), -1);
}

void CCEditor::copyTextRepresentation()
{
    const QVariantList steps = clipRepresentation();
    if (steps.isEmpty())
        return;
    vx::Font courier;
    courier.family = QStringLiteral("Courier");
    courier.postScriptName = QStringLiteral("Courier");
    courier.pointSize = 13;
    const vx::AttributedString text(RecipackFormatter::formatRecipackActions(steps),
        { { QString::fromLatin1(vx::FontAttributeName), QVariant::fromValue(courier) } });
    vx::Pasteboard board = vx::Pasteboard::general();
    board.clearContents();
    VXAttributedStringPasteboard::writeObjects(board, { text });
}

void CCEditor::copyImageRepresentation()
{
    const QImage image = m_listView->imageRepresentationOfSelection();
    vx::Pasteboard board = vx::Pasteboard::general();
    // Cleared before the image is tested, so without an image the pasteboard ends up empty,
    // whereas copy and copyTextRepresentation leave it alone when no step is selected.
    board.clearContents();
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    board.declareTypes({ QString::fromLatin1(vx::PasteboardTypePNG) });
    board.setData(png, QString::fromLatin1(vx::PasteboardTypePNG));
}

void CCEditor::forSelectedBoxes(const std::function<void(VXCleanerActionContainer *)> &apply)
{
    // Working on a copy of the list keeps the indexes valid if apply changes m_currentActionList.
    // The layout runs once, after the last box, as apply may change the height of a box.
    const QList<VXCleanerActionContainer *> boxes = m_currentActionList;
    for (int i : m_listView->selection())
        if (i < boxes.size())
            apply(boxes.at(i));
    m_listView->layoutViews();
}

// Collects the conditional block that starts at the first selected step, nested blocks and closing
// step included; later selected steps do not matter. For start, plain, start, end, end the depth
// runs 1, 1, 2, 1, 0, so all five are taken. A block that is not closed runs to the end of the
// list. The result is empty when the first selected step does not start a conditional.
QList<VXCleanerActionContainer *> CCEditor::collectionConditionalSelection() const
{
    QList<VXCleanerActionContainer *> collected;
    const std::set<int> &selection = m_listView->selection();
    if (selection.empty() || *selection.begin() >= m_currentActionList.size())
        return collected;
    const int start = *selection.begin();
    if (!m_currentActionList.at(start)->isStartConditional())
        return collected;
    int depth = 0;
    for (int i = start; i < m_currentActionList.size(); ++i) {
        VXCleanerActionContainer *box = m_currentActionList.at(i);
        if (box->isStartConditional())
            ++depth;
        else if (box->isEndConditional())
            --depth;
        collected << box;
        if (depth == 0)
            break;
    }
    return collected;
}

// Replaces the selection with the whole block. If the first selected step starts no conditional,
// the collected block is empty and the selection becomes empty too.
void CCEditor::selectConditional()
{
    std::set<int> indexes;
    for (VXCleanerActionContainer *box : collectionConditionalSelection())
        indexes.insert(int(m_currentActionList.indexOf(box)));
    m_listView->setSelectionIndexes(indexes);
    selectionChangedNotification(indexes);
}

// Like the three methods after it, this widens the selection to the block and then runs the plain
// command on that selection.
void CCEditor::expandConditional()
{
    selectConditional();
    expand();
}

void CCEditor::collapseConditional()
{
    selectConditional();
    collapse();
}

void CCEditor::enableConditional()
{
    selectConditional();
    enable();
}

void CCEditor::disableConditional()
{
    selectConditional();
    disable();
}

void CCEditor::selectAll()
{
    m_listView->selectAll();
    selectionChangedNotification(m_listView->selection());
}

void CCEditor::dumpList()
{
    if (m_currentCleaner)
        RecipackFormatter::logRecipackDictionary(m_currentCleaner->dictionary());
}

// Decides which menu entries are enabled. Paste depends on the pasteboard alone, and the block
// commands make the same test as collectionConditionalSelection, on the first selected step; the
// remaining commands need just some selection.
bool CCEditor::validateCommand(Command command) const
{
    switch (command) {
    case Command::SelectAll:
        return true;
    case Command::Paste:
        return vx::Pasteboard::general().types().contains(CCActionListView::CopyType);
    case Command::ExpandConditional:
    case Command::CollapseConditional:
    case Command::EnableConditional:
    case Command::DisableConditional:
    case Command::SelectConditional: {
        const std::set<int> &selection = m_listView->selection();
        return !selection.empty() && *selection.begin() < m_currentActionList.size()
            && m_currentActionList.at(*selection.begin())->isStartConditional();
    }
    default:
        return m_listView->hasSelection();
    }
}

void CCEditor::libraryChanged()
{
    // The boxes are updated in place, so the selection and the note being typed stay.
    for (VXCleanerActionContainer *box : std::as_const(m_currentActionList))
        box->actionController()->updatedLibrary();
}

void CCEditor::subroutinesChanged()
{
    // This must not lead to synchronizeViewWithActions, which posts the notification that is being
    // handled here and would start the round again.
    for (VXCleanerActionContainer *box : std::as_const(m_currentActionList))
        box->actionController()->updatedSubroutineList();
}

void CCEditor::resetSubroutineList()
{
    // The signal serves whoever is connected to this editor; the notification reaches the boxes,
    // by way of subroutinesChanged.
    emit subroutineListChanged();
    vx::NotificationCenter::local().post(SubroutinesChangedNotification);
}

QPoint CCEditor::scrollPosition() const
{
    return { m_scrollArea->horizontalScrollBar()->value(), m_scrollArea->verticalScrollBar()->value() };
}

void CCEditor::restoreScrollPosition(const QPoint &point)
{
    // Scroll bars limit a value to their range, so a position that no longer exists after steps
    // were removed lands at the end: 900 becomes 600 when the range now stops at 600.
    m_scrollArea->horizontalScrollBar()->setValue(point.x());
    m_scrollArea->verticalScrollBar()->setValue(point.y());
}
