// Spans inside pipe tables: quotes, emphasis and the other pairs close within one cell, so a
// table keeps every row whatever its cells hold, and the text around a table that fails to be
// one is parsed as before.

#include "markdown/markdown.h"
#include "tests/markdown/conversion_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vxmd
{

namespace
{
    struct cell_case {
        const char *name;
        const char *input;
        std::size_t rows; // <tr> elements, the heading row included
        std::size_t cells; // <td> elements
        const char *contains; // a piece of the output that shows the spans closed right
    };

    void PrintTo(const cell_case &c, std::ostream *os)
    {
        *os << c.name;
    }

    class TableCells : public testing::TestWithParam<cell_case>
    {
    };

    TEST_P(TableCells, SpansCloseInsideTheirCell)
    {
        const cell_case &c = GetParam();
        const std::string html = convert(c.input);
        EXPECT_EQ(count(html, "<tr>"), c.rows) << html;
        EXPECT_EQ(count(html, "<td"), c.cells) << html;
        EXPECT_NE(html.find(c.contains), std::string::npos) << html;
        // Without the extensions the same table has the same rows.
        EXPECT_EQ(count(convert(c.input, 0), "<tr>"), c.rows);
    }

    INSTANTIATE_TEST_SUITE_P(Cases, TableCells,
        testing::Values(
            cell_case { "ApostrophesInTwoRows",
                "| a | b |\n|---|---|\n| x | the suite's files |\n| y | the cleaners' actions |\n",
                3, 4, "the cleaners&#8217; actions</td>" },
            cell_case { "ApostropheInAWordThenAfterAWord",
                "| a | b |\n|---|---|\n| x | a user's folders, the helpers' tests |\n", 2, 2,
                "a user&#8217;s folders, the helpers&#8217; tests</td>" },
            cell_case { "QuotesAcrossCellsStayApart", "| a | b |\n|---|---|\n| 'one | two' |\n", 2,
                2, "two&#8217;</td>" },
            cell_case { "DoubleQuotesAcrossRows", "| a |\n|---|\n| \"one |\n| two\" |\n", 3, 2,
                "two&quot;</td>" },
            cell_case { "EmphasisAcrossCellsStaysLiteral",
                "| a | b |\n|---|---|\n| *one | two* |\n", 2, 2, "*one</td>" },
            cell_case { "StrongAcrossRowsStaysLiteral", "| a |\n|---|\n| **one |\n| two** |\n", 3,
                2, "two**</td>" },
            cell_case { "QuotesInsideOneCellStillPair",
                "| a | b |\n|---|---|\n| 'one' | \"two\" |\n", 2, 2, "&#8216;one&#8217;</td>" },
            cell_case { "EmphasisInsideOneCellStillWorks", "| a |\n|---|\n| *one* and **two** |\n",
                2, 1, "<em>one</em> and <strong>two</strong>" },
            cell_case { "EscapedBarStaysInItsCell", "| a |\n|---|\n| 'x \\| y' |\n", 2, 1,
                "&#8216;x | y&#8217;" }),
        case_name());

    // A line with a bar that is no table after all is a paragraph, where the same quote pairs
    // across the bar: what the cells found or missed is not reused for running text.
    TEST(TableCells, TextThatIsNoTableParsesAsAParagraph)
    {
        EXPECT_EQ(convert("'one | two' three\n"), "<p>&#8216;one | two&#8217; three</p>");
        EXPECT_EQ(convert("*one | two* three\n"), "<p><em>one | two</em> three</p>");
    }

    // The layout table of the project's README, with apostrophes in many rows: every row is kept.
    TEST(TableCells, TheReadmeLayoutTableKeepsEveryRow)
    {
        std::ifstream file(VX_SOURCE_DIR "/README.md");
        ASSERT_TRUE(file) << "README.md not found";
        std::stringstream whole;
        whole << file.rdbuf();
        std::istringstream lines(whole.str());
        std::string table;
        std::size_t rows = 0;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] == '|') {
                table += line + '\n';
                if (line.find("|---") != 0)
                    ++rows;
            } else if (!table.empty()) {
                break;
            }
        }
        ASSERT_GT(rows, 20u);
        ASSERT_NE(table.find('\''), std::string::npos) << "the table has no apostrophes any more";
        const std::string html = convert(table);
        EXPECT_EQ(count(html, "<tr>"), rows) << html;
        EXPECT_EQ(count(html, "&#8216;"), 0u) << "no quote opens in one row and closes in another";
    }

} // namespace

} // namespace vxmd
