/*
 * Checks how the picker fills its table from a catalogue of cleaners, narrows it by a search and
 * gives rows their colours, tips and selection. A made-up catalogue of plain functions supplies
 * one group; loadGroup turns it into rows and filter keeps those that match. Results are read back
 * as tokens and from the table itself.
 */
#include "widgets/cleanerpickerview.h"

#include <QLineEdit>
#include <QTableWidget>

#include "widgettesting.h"

#include <gtest/gtest.h>

namespace
{

// One group with a heading, a spacer and the same cleaner twice, in a colour per place.
CleanerCatalogue oneGroup()
{
    // Static, so the name lambda below can use it without a capture and it outlives this function.
    static const QHash<QString, QString> names {
        { "up", "Upper Case" },
        { "low", "Lower Case" },
        { "title", "Title Words" },
    };
    CleanerCatalogue catalogue;
    catalogue.builtinGroupNames = [] { return QStringList { "G" }; };
    catalogue.userGroupNames = [] { return QStringList(); };
    catalogue.hasGroup = [](const QString &group) { return group == "G"; };
    catalogue.tokensOfGroup = [](const QString &) {
        // "up" stands at places 1 and 5, so a test can tell a row's place from its token.
        return QStringList { "#LABEL:Case", "up", "low", "#SPACER", "title", "up" };
    };
    catalogue.nameForToken = [](const QString &token) { return names.value(token); };
    catalogue.descriptionForToken = [](const QString &token) { return "does " + token; };
    catalogue.colorOfToken = [](const QString &, const QString &) { return QColor(Qt::blue); };
    return catalogue;
}

QStringList shown(const CleanerPickerView &view)
{
    return view.shownTokens();
}

TEST(CleanerPickerView, SearchRulesKeepAnyOrEveryWord)
{
    using Rule = CleanerPickerView::SearchRule;
    // Words are looked for in the shown names, ignoring case, and may be part of a longer word:
    // "up" is found in "Upper". A search with words in it drops headings and spacers, even the
    // heading "Case" when the search is "CASE". With AnyWord, blanks alone match nothing.
    const struct {
        Rule rule;
        const char *search;
        QStringList tokens;
    } cases[] = {
        { Rule::AnyWord, "upper title", { "up", "title", "up" } },
        { Rule::AnyWord, "CASE", { "up", "low", "up" } },
        { Rule::AnyWord, "   ", {} },
        { Rule::EveryWord, "case up", { "up", "up" } },
        { Rule::EveryWord, "upper title", {} },
        // Only blanks: no word to miss, so every row stays.
        { Rule::EveryWord, "  ", { "#LABEL:Case", "up", "low", "#SPACER", "title", "up" } },
    };
    for (const auto &c : cases) {
        CleanerPickerView::Look look;
        look.search = c.rule;
        // The rule is fixed when the view is made, so each case gets a view of its own.
        CleanerPickerView view(oneGroup(), look);
        view.loadGroup("G", true);
        view.filter(QString::fromUtf8(c.search));
        EXPECT_EQ(shown(view), c.tokens) << c.search;
        EXPECT_EQ(view.table()->rowCount(), c.tokens.size()) << c.search;
    }
}

TEST(CleanerPickerView, RowsKeepTheirPlaceInTheGroupAndOnlyCleanersAreChosen)
{
    CleanerCatalogue catalogue = oneGroup();
    // This answer wins over the blue that colorOfToken gives. Place 1 gets red 40 and place 5 gets
    // red 200.
    catalogue.colorAtIndex
        = [](const QString &, qsizetype index) { return QColor::fromRgb(int(index) * 40, 0, 0); };
    CleanerPickerView::Look look;
    look.tipsOnRows = false;
    CleanerPickerView view(catalogue, look);
    view.loadGroup("G", true);
    QTableWidget &rows = *view.table();

    ASSERT_EQ(rows.rowCount(), 6);
    // A heading shows the text after its "#LABEL:" mark; a spacer holds a single blank in a lower
    // row.
    EXPECT_EQ(rows.item(0, 0)->text(), "Case");
    EXPECT_EQ(rows.item(3, 0)->text(), " ");
    EXPECT_LT(rows.rowHeight(3), rows.rowHeight(1));
    for (int row : { 0, 3 })
        EXPECT_FALSE(rows.item(row, 0)->flags() & Qt::ItemIsSelectable) << row;
    // The tip is the cleaner's name, or its description while Control is held. Headings have none,
    // and a row past the end, such as 9 of 6, gives an empty tip.
    EXPECT_EQ(view.toolTipForRow(1, Qt::NoModifier), "Upper Case");
    EXPECT_EQ(view.toolTipForRow(1, Qt::ControlModifier), "does up");
    EXPECT_TRUE(view.toolTipForRow(0, Qt::NoModifier).isEmpty());
    EXPECT_TRUE(view.toolTipForRow(9, Qt::NoModifier).isEmpty());

    view.selectFirstCleaner(true);
    EXPECT_EQ(rows.currentRow(), 1) << "the heading is passed over";

    // The second "up" keeps the colour of its own place after a search.
    view.filter("upper");
    ASSERT_EQ(shown(view), (QStringList { "up", "up" }));
    // Rows 0 and 1 now stand for places 1 and 5, and the colours follow the places: 1 * 40 = 40
    // and 5 * 40 = 200.
    EXPECT_EQ(rows.item(0, 0)->foreground().color(), QColor::fromRgb(40, 0, 0));
    EXPECT_EQ(rows.item(1, 0)->foreground().color(), QColor::fromRgb(200, 0, 0));

    // Without colours only headings keep theirs.
    view.loadGroup("G", false);
    EXPECT_EQ(rows.item(0, 0)->foreground().color(), QColor::fromRgb(0, 0, 0));
    // NoBrush is what an item reports when it has no foreground of its own.
    EXPECT_EQ(rows.item(1, 0)->foreground().style(), Qt::NoBrush);
}

} // namespace
