#include "src/documents/find/regexbuildersidebar.h"

#include "widgets/bwsplitview.h"
#include "widgets/splitlayout.h"

#include <QLineEdit>
#include <QTextDocument>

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
    findReplaceFields()->setCollapsiblePopupSelection(BWSplitView::LastSubviewCollapses);
    searchBox()->setMinValues({ { 0, 40 }, { 1, 40 } });
    searchBox()->setMinUnits({ { 0, int(SplitLayout::Percent) }, { 1, int(SplitLayout::Percent) } });
}

QColor RegexBuilderSidebar::unmatchedColor()
{
    return QColor(Qt::lightGray);
}

void RegexBuilderSidebar::typeChangedNotification()
{
    findAll();
}

void RegexBuilderSidebar::optionsChangedNotification()
{
    findAll();
}

void RegexBuilderSidebar::tabItemDidActivate()
{
    findAll();
}

void RegexBuilderSidebar::controlTextDidChange()
{
    findAll();
}

void RegexBuilderSidebar::tabItemDidDeactivate()
{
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
    if (target) {
        QList<QTextEdit::ExtraSelection> highlights;
        highlights.reserve(matchesArray().size() + 1);
        QTextEdit::ExtraSelection grey;
        grey.cursor = QTextCursor(target->document());
        grey.cursor.select(QTextCursor::Document);
        grey.format.setForeground(unmatchedColor());
        highlights.append(grey);
        const QList<TextSearcher::MatchColor> colors
            = TextSearcher::alternatingMatchColors(matchesArray().size());
        for (qsizetype i = 0; i < matchesArray().size(); ++i) {
            const vx::Range match = matchesArray()[i];
            QTextEdit::ExtraSelection highlight;
            highlight.cursor = QTextCursor(target->document());
            highlight.cursor.setPosition(int(match.location));
            highlight.cursor.setPosition(int(match.end()), QTextCursor::KeepAnchor);
            highlight.format.setForeground(colors[i].toQColor());
            highlight.format.setBackground(QColor(Qt::white));
            highlights.append(highlight);
        }
        setTemporaryHighlights(target, highlights);
    }
    calculateLinesForMatches();
    showMatchesPane();
}
