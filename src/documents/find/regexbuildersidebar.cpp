#include "src/documents/find/regexbuildersidebar.h"

#include "common/findreplace/findreplacehandler.h"
#include "common/findreplace/regexfindreplacehandler.h"
#include "common/findreplace/regexstringoperations.h"
#include "platform/core/error.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "widgets/collapsiblesplitview.h"
#include "widgets/splitlayout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTextDocument>
#include <QThreadPool>
#include <QVBoxLayout>

namespace
{

struct LiveMatches {
    QList<vx::Range> shown;
    qsizetype total = 0;
};

// Every non-empty match of the handler in the text, the first MaxShownMatches kept. A regular
// expression stops at the next match once the search is cancelled; a plain search is quick.
LiveMatches findMatches(
    const FindReplaceHandler &handler, const QString &text, const std::atomic_bool &cancel)
{
    LiveMatches found;
    constexpr qsizetype cap = RegexBuilderSidebar::MaxShownMatches;
    if (const auto *regex = dynamic_cast<const RegexFindReplaceHandler *>(&handler)) {
        enumerateStringsMatchedByRegex(text, regex->regexFindString(),
            regex->convertedRegexOptions(), RKLWholeRange,
            RKLRegexEnumerationCapturedStringsNotRequired, nullptr,
            [&](qsizetype, const QString *, const vx::Range *ranges, bool *stop) {
                if (cancel.load(std::memory_order_relaxed)) {
                    *stop = true;
                    return;
                }
                if (ranges[0].length == 0)
                    return;
                if (found.shown.size() < cap)
                    found.shown.append(ranges[0]);
                ++found.total;
            });
        return found;
    }
    // A plain handler keeps nothing between searches: a copy searches here.
    FindReplaceHandler plain(
        handler.findString(), handler.replaceString(), handler.ignoreCase(), handler.granularity());
    plain.calcAllMatchesInString(text);
    const QList<vx::Range> all = plain.matchArray();
    found.total = all.size();
    found.shown = all.first(std::min(all.size(), cap));
    return found;
}

} // namespace

// The colours of one search's matches as they are prepared, a share at a time.
struct RegexBuilderSidebar::Colouring {
    QPointer<QTextEdit> target;
    // The length of the document the matches were found in: an edit since ends the colouring.
    int characters = 0;
    QList<vx::Range> matches;
    QList<TextSearcher::MatchColor> colors;
    QList<QTextEdit::ExtraSelection> highlights;
    qsizetype next = 0;
};

RegexBuilderSidebar::RegexBuilderSidebar(QWidget *parent)
    : TextFinderView(parent)
{
    setObjectName(QStringLiteral("RegexBuilderSidebar"));
    setHighlightResultsInTarget(true);
    // The builder's own settings: they are not the user's find options, so they are not
    // stored as such.
    findParams().setSearchType(1);
    findParams().setSearchRegexFlags(TextFinderRegexMultiline);
    optionsHelper()->updateControls();
    findField()->setPlaceholderText(tr("Regular expression"));

    findReplaceFields()->setMinValues({ { 0, 24 }, { 1, 0 } });
    findReplaceFields()->setCollapsiblePopupSelection(CollapsibleSplitView::LastSubviewCollapses);
    // The replace row may collapse, leaving one row of fields; the controls under them keep
    // their room whatever share of the height the matches take.
    findReplaceFields()->setMinimumHeight(findField()->sizeHint().height() + 2);
    QWidget *fields = searchBox()->subviews().value(0);
    const qreal fieldsHeight = fields ? fields->minimumSizeHint().height() : 40;
    searchBox()->setMinValues({ { 0, fieldsHeight }, { 1, 40 } });
    searchBox()->setMinUnits({ { 0, int(SplitLayout::Points) }, { 1, int(SplitLayout::Percent) } });

    // The count wraps within the sidebar's width instead of widening it (which cut the text
    // off and squeezed the match list), and takes no room while it says nothing.
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("matchCountLabel"));
    m_countLabel->setContentsMargins(6, 2, 6, 2);
    m_countLabel->setWordWrap(true);
    QSizePolicy countPolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    countPolicy.setHeightForWidth(true);
    m_countLabel->setSizePolicy(countPolicy);
    m_countLabel->hide();
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        column->addWidget(m_countLabel);

    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &RegexBuilderSidebar::startSearch);
    // Between two shares the event loop turns: keys, painting and the bus are served there.
    m_nextShare.setSingleShot(true);
    m_nextShare.setInterval(0);
    connect(&m_nextShare, &QTimer::timeout, this, &RegexBuilderSidebar::colourSomeMatches);
}

void RegexBuilderSidebar::showCount(const QString &text)
{
    m_countLabel->setText(text);
    m_countLabel->setVisible(!text.isEmpty());
}

RegexBuilderSidebar::~RegexBuilderSidebar()
{
    if (m_cancel)
        *m_cancel = true;
}

QColor RegexBuilderSidebar::unmatchedColor()
{
    return QColor(Qt::lightGray);
}

bool RegexBuilderSidebar::searchPending() const
{
    return m_settle.isActive() || m_running || m_colouring;
}

void RegexBuilderSidebar::typeChangedNotification()
{
    scheduleSearch();
}

void RegexBuilderSidebar::optionsChangedNotification()
{
    scheduleSearch();
}

void RegexBuilderSidebar::tabItemDidActivate()
{
    scheduleSearch();
    // The text is copied as the tab opens rather than with the first key of a pattern.
    QTimer::singleShot(0, this, [this] {
        if (QTextEdit *target = textObjectToSearchIn())
            textToSearch(*target->document());
    });
}

void RegexBuilderSidebar::controlTextDidChange()
{
    scheduleSearch();
}

void RegexBuilderSidebar::scheduleSearch()
{
    if (m_cancel)
        *m_cancel = true;
    ++m_generation;
    m_running = false;
    stopColouring();
    m_settle.start();
}

QString RegexBuilderSidebar::textToSearch(QTextDocument &document)
{
    // Copying megabytes takes a good part of the time a key may take; while a pattern is
    // typed the text stays the same.
    if (m_copiedDocument != &document) {
        disconnect(m_copyWatch);
        m_copiedDocument = &document;
        m_copyWatch = connect(&document, &QTextDocument::contentsChanged, this, [this] {
            m_copyStale = true;
            m_textCopy.clear();
        });
        m_copyStale = true;
    }
    if (m_copyStale) {
        m_textCopy = searchableText(document);
        m_copyStale = false;
    }
    return m_textCopy;
}

void RegexBuilderSidebar::startSearch()
{
    QTextEdit *target = textObjectToSearchIn();
    std::shared_ptr<FindReplaceHandler> handler = createFNRObjectFromParameters();
    if (!target || !handler) {
        // No pattern yet, or one that does not compile (yet): nothing shown.
        m_running = false;
        clearFindHighlights();
        forgetMatches();
        showCount(findParams().findValue().isEmpty()
                ? QString()
                : vx::localized(QStringLiteral("Not a valid regular expression")));
        emit liveSearchFinished();
        return;
    }
    const QString text = textToSearch(*target->document());
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    const quint64 generation = ++m_generation;
    m_running = true;
    QPointer<RegexBuilderSidebar> self = this;
    QThreadPool::globalInstance()->start([self, generation, handler, text, cancel] {
        LiveMatches found;
        try {
            found = findMatches(*handler, text, *cancel);
        } catch (const vx::Exception &exception) {
            vx::log("The regular expression builder's search failed: %@", exception.reason());
        }
        if (*cancel)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, found = std::move(found), text] {
                if (!self || self->m_generation != generation)
                    return;
                self->m_running = false;
                self->m_totalMatches = found.total;
                self->m_announce = true;
                self->showFoundMatches(found.shown, text);
            },
            Qt::QueuedConnection);
    });
}

void RegexBuilderSidebar::tabItemDidDeactivate()
{
    m_settle.stop();
    if (m_cancel)
        *m_cancel = true;
    ++m_generation;
    m_running = false;
    stopColouring();
    QTextEdit *target = textObjectToSearchIn();
    clearFindHighlights();
    if (target) {
        QPalette palette = target->viewport()->palette();
        palette.setColor(QPalette::Base, Qt::white);
        target->viewport()->setPalette(palette);
    }
}

void RegexBuilderSidebar::processMatchedText()
{
    QTextEdit *target = textObjectToSearchIn();
    // A find all of the pane's own (its button) counts what it lists.
    const qsizetype total = std::max(m_totalMatches, matchesArray().size());
    m_totalMatches = 0;
    const qsizetype shown = std::min(matchesArray().size(), MaxShownMatches);
    m_colouring.reset();
    m_nextShare.stop();
    if (target) {
        auto colouring = std::make_unique<Colouring>();
        colouring->target = target;
        colouring->characters = target->document()->characterCount();
        colouring->matches = matchesArray().first(shown);
        colouring->colors = TextSearcher::alternatingMatchColors(shown);
        colouring->highlights.reserve(shown + 1);
        QTextEdit::ExtraSelection grey;
        grey.cursor = QTextCursor(target->document());
        grey.cursor.select(QTextCursor::Document);
        grey.format.setForeground(unmatchedColor());
        colouring->highlights.append(grey);
        m_colouring = std::move(colouring);
    }
    if (total == 0)
        showCount(vx::localized(QStringLiteral("No matches")));
    else if (total <= shown)
        showCount(vx::localized(QStringLiteral("%1 matches")).arg(QLocale().toString(total)));
    else
        showCount(vx::localized(QStringLiteral("The first %1 of %2 matches are shown"))
                      .arg(QLocale().toString(shown), QLocale().toString(total)));
    calculateLinesForMatches();
    showMatchesPane();
    colourSomeMatches();
}

void RegexBuilderSidebar::colourSomeMatches()
{
    if (m_colouring) {
        Colouring &colouring = *m_colouring;
        QTextDocument *document = colouring.target ? colouring.target->document() : nullptr;
        if (!document || document->characterCount() != colouring.characters) {
            // The text changed under the matches: their places are no longer theirs.
            m_colouring.reset();
        } else {
            QElapsedTimer share;
            share.start();
            for (; colouring.next < colouring.matches.size(); ++colouring.next) {
                if (share.elapsed() >= ColouringShareMs) {
                    m_nextShare.start();
                    return;
                }
                const vx::Range match = colouring.matches[colouring.next];
                QTextEdit::ExtraSelection highlight;
                highlight.cursor = QTextCursor(document);
                highlight.cursor.setPosition(int(match.location));
                highlight.cursor.setPosition(int(match.end()), QTextCursor::KeepAnchor);
                highlight.format.setForeground(colouring.colors[colouring.next].toQColor());
                highlight.format.setBackground(QColor(Qt::white));
                colouring.highlights.append(highlight);
            }
            setTemporaryHighlights(colouring.target, colouring.highlights);
            m_colouring.reset();
        }
    }
    if (m_announce) {
        m_announce = false;
        emit liveSearchFinished();
    }
}

void RegexBuilderSidebar::stopColouring()
{
    m_nextShare.stop();
    m_colouring.reset();
    m_announce = false;
}
