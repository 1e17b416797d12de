/*
 * Runs the line and text steps of custom cleaners and compares the exact text that comes out, and
 * in one test the styled runs as well. Step maps built by lineStep and substring go into tables,
 * which the fixture stores as cleaners and runs row by row. Other tests reach the same actions by
 * built-in token, through run options, or by calling LineAction directly. The last test ties step
 * identifiers to class names, and class names to the objects made from them. A line step that
 * works on a non-empty text leaves a line feed at its end, which several tests use to tell a step
 * that ran from one that did nothing.
 */
#include "custom_cleaner_support.h"
#include "engine_test_support.h"

#include "platform/core/log.h"
#include "src/engine/builtins/deletetextaction.h"
#include "src/engine/builtins/lineaction.h"
#include "src/engine/builtins/tagtextaction.h"
#include "src/engine/builtins/textinsertaction.h"
#include "src/engine/builtins/titlecaseaction.h"
#include "src/engine/steps/steptable.h"
#include "src/engine/steps/substringstep.h"

#include <gtest/gtest.h>

using namespace customcleaner;

namespace
{

// The tables fill this by position, so a change in the order of the fields has to be made in their
// rows too.
struct StepCase {
    const char *name;
    QVariantMap step;
    QString input;
    QString expected;
};

// Each case is stored as a one-step cleaner and run by its uuid through the dispatcher.
class LineTextSteps : public CustomCleanerTest
{
protected:
    // The log is captured anew for each case, so a message from one row cannot fail the next. It
    // is checked because rows whose expected text equals the input, such as an unknown substring
    // command, would look right even if the step had been refused.
    void check(const QList<StepCase> &cases)
    {
        for (const StepCase &c : cases) {
            SCOPED_TRACE(c.name);
            vx::LogCapture log;
            EXPECT_EQ(run(addCleaner({ c.step }), c.input), c.expected);
            EXPECT_FALSE(log.contains("Cannot process"));
        }
    }
};

// The operation is the tail of the step identifier: "prefix.add" gives "vermilox.line.prefix.add".
QVariantMap lineStep(const char *operation, QVariantMap parameters = {})
{
    return step(QStringLiteral("vermilox.line.") + operation, parameters);
}

// One step identifier serves the three cuts, and cmd chooses among them: 0 keeps count characters
// from the left, 1 from the right, 2 from start_pos on. Another cmd, such as 3, leaves the text
// alone. The tables give a start with cmd 2 only.
QVariantMap substring(qint64 cmd, qint64 count, qint64 start = 0)
{
    return step(
        "vermilox.text.midchars", { { "cmd", cmd }, { "count", count }, { "start_pos", start } });
}

// Line steps rebuild the text from its lines, so "a\nb" gains a final line feed even where no
// prefix is given. Removal takes one occurrence per line: "> > c" becomes "> c" and "a;;" becomes
// "a;", while ">b" stays because the prefix includes a blank. An empty text has no line to prefix
// and stays empty.
TEST_F(LineTextSteps, LineStepsEndEveryLineWithALineFeed)
{
    const QVariantMap quote { { "text_value", "> " } };
    const QVariantMap semicolon { { "text_value", ";" } };
    check({
        { "sort ascending ignores case", lineStep("sort"), "Banana\napple\ncherry",
            "apple\nBanana\ncherry\n" },
        { "sort descending ignores case", lineStep("sort", { { "direction", 1 } }),
            "banana\nApple\nCherry\n", "Cherry\nbanana\nApple\n" },
        { "any other direction is descending", lineStep("sort", { { "direction", -7 } }), "a\nc\nb",
            "c\nb\na\n" },
        { "prefix on every line, empty ones too", lineStep("prefix.add", quote), "a\n\nb",
            "> a\n> \n> b\n" },
        { "prefix removed only where it starts the line", lineStep("prefix.remove", quote),
            "> a\n>b\n> > c\n", "a\n>b\n> c\n" },
        { "suffix on every line", lineStep("suffix.add", semicolon), "a\nb", "a;\nb;\n" },
        { "one suffix removed", lineStep("suffix.remove", semicolon), "a;;\nb\n", "a;\nb\n" },
        { "no prefix text changes only the last line feed", lineStep("prefix.add"), "a\nb",
            "a\nb\n" },
        { "an empty text stays empty", lineStep("prefix.add", quote), "", "" },
    });
}

// The cuts are clamped to the text instead of failing. On "abcdef", start 2 with count 10 gives
// "cdef", and start -3 with count 2 gives "ab": the start moves up to 0 and the count is kept
// whole. A negative count keeps nothing, whichever end it counts from.
TEST_F(LineTextSteps, TextStepsInsertTagDeleteAndCut)
{
    // The options come in by value, so adding the text and the place here does not alter the
    // shared condition maps below.
    const auto insert = [](qint64 where, QVariantMap more = {}) {
        more.insert("text_value", "T");
        more.insert("where", where);
        return step("vermilox.text.insert", more);
    };
    // The condition compares the whole text, ignoring case: "abc" meets "ABC", but "abcd" does
    // not, although it contains it.
    const QVariantMap conditional { { "use_conditional", true }, { "conditional_value", "ABC" } };
    const QVariantMap onlyEmpty { { "use_conditional", true } };
    // The closing tag goes in front of a line feed that ends the text, so the line break stays
    // outside the element. Line feeds further inside, as after "hi", do not matter.
    const QVariantMap bold
        = step("vermilox.text.tag", { { "open_tag", "<b>" }, { "close_tag", "</b>" } });
    check({
        { "insert before", insert(0), "abc", "Tabc" },
        { "insert after", insert(2), "abc", "abcT" },
        { "any other place replaces", insert(1), "abc", "T" },
        { "no text to put in place empties", step("vermilox.text.insert", { { "where", 5 } }),
            "abc", "" },
        { "condition met ignoring case", insert(2, conditional), "abc", "abcT" },
        { "condition not met", insert(2, conditional), "abcd", "abcd" },
        { "no condition text: only an empty text", insert(0, onlyEmpty), "", "T" },
        { "no condition text: other texts stay", insert(0, onlyEmpty), "abc", "abc" },
        { "tag", bold, "hi", "<b>hi</b>" },
        { "close tag before the final line feed", bold, "hi\nthere\n", "<b>hi\nthere</b>\n" },
        { "tag around nothing", bold, "", "<b></b>" },
        { "delete", step("vermilox.text.delete"), "abc\n", "" },
        { "left", substring(0, 2), "abcdef", "ab" },
        { "left longer than the text", substring(0, 10), "abcdef", "abcdef" },
        { "right", substring(1, 2), "abcdef", "ef" },
        { "right longer than the text", substring(1, 10), "abcdef", "abcdef" },
        { "middle cut to what remains", substring(2, 10, 2), "abcdef", "cdef" },
        { "middle from a negative start", substring(2, 2, -3), "abcdef", "ab" },
        { "middle from the end", substring(2, 2, 6), "abcdef", "" },
        { "middle from past the end", substring(2, 2, 9), "abcdef", "" },
        { "negative count keeps nothing", substring(0, -1), "abcdef", "" },
        { "negative count from the right", substring(1, -4), "abcdef", "" },
        { "negative middle count", substring(2, -2, 1), "abcdef", "" },
        { "unknown command", substring(3, 2), "abcdef", "abcdef" },
    });
}

// A start beyond the text is logged as the empty range 0, 0 and not as the 9 and 10 that were
// asked for.
TEST_F(LineTextSteps, MiddleCutLogsItsStartAndCount)
{
    vx::LogCapture log;
    EXPECT_EQ(run(addCleaner({ substring(2, 10, 9) }), "abcdef"), "");
    EXPECT_TRUE(log.contains(" start = 0, count = 0"));
    EXPECT_TRUE(log.contains(" params = "));
}

TEST_F(LineTextSteps, AddedTextTakesTheAttributesOfItsNeighbours)
{
    // The first character is underlined and the last is not, so the result shows which of them the
    // added text copied. Text put after "c" by the insert step is still underlined, because it
    // follows the first character and not its nearest neighbour.
    const vx::AttributedString styled = textOfRuns({ { "ab", underlineStyle }, { "c", {} } });
    const QVariantMap dash { { "text_value", "-" } };
    const struct {
        const char *name;
        QVariantMap step;
        QList<StyledRun> expected;
    } cases[] = {
        { "prefix like the first character", lineStep("prefix.add", dash),
            { { "-ab", underlineStyle }, { "c\n", {} } } },
        { "suffix like the last character", lineStep("suffix.add", dash),
            { { "ab", underlineStyle }, { "c-\n", {} } } },
        { "inserted text like the first character",
            step("vermilox.text.insert", { { "text_value", "--" }, { "where", 2 } }),
            { { "ab", underlineStyle }, { "c", {} }, { "--", underlineStyle } } },
        { "both tags like the first character",
            step("vermilox.text.tag", { { "open_tag", "<" }, { "close_tag", ">" } }),
            { { "<ab", underlineStyle }, { "c", {} }, { ">", underlineStyle } } },
        { "a cut keeps the attributes", substring(2, 2, 1),
            { { "b", underlineStyle }, { "c", {} } } },
        { "sorted lines keep theirs", lineStep("sort", { { "direction", 1 } }),
            { { "ab", underlineStyle }, { "c\n", {} } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing attributed strings checks where the runs begin and end as well as the
        // characters.
        EXPECT_EQ(run(addCleaner({ c.step }), styled), textOfRuns(c.expected));
    }
}

// Some tags put their content on lines of its own: "x\n" in a list becomes "<ul>\nx\n</ul>\n",
// with the final line feed kept last. Others stand alone, as the break does in front of the text.
TEST_F(LineTextSteps, BuiltInLineAndTagCleaners)
{
    const struct {
        const char *token;
        QString input;
        QString expected;
    } cases[] = {
        { "#LINE_SORT_ASCENDING", "b\nA\nc", "A\nb\nc\n" },
        { "#LINE_SORT_DESCENDING", "b\nA\nc", "c\nb\nA\n" },
        { "#LINE_SORT_ASCENDING", "", "" },
        { "#HTML_TAG_BOLD", "x", "<b>x</b>" },
        { "#HTML_TAG_H6", "x\n", "<h6>x</h6>\n" },
        { "#HTML_TAG_BREAK", "x", "<br />x" },
        { "#HTML_TAG_UL", "x\n", "<ul>\nx\n</ul>\n" },
        { "#HTML_TAG_LINK", "x", "<a href=\"\">x</a>" },
        { "#PLIST_TAG_DICTIONARY", "x", "<dict>\nx\n</dict>" },
        { "#PLIST_TAG_TRUE", "", "<true/>" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(run(c.token, c.input), c.expected);
    }
}

// The order is random, so both sides are sorted before they are compared. The final line feed must
// be there before one character is chopped off; otherwise the cut would take a letter from the
// last line.
TEST_F(LineTextSteps, ShuffledLinesAreTheSameLines)
{
    const QStringList lines { "one", "two", "three", "four", "five", "six" };
    const QString shuffled = run("#LINE_RANDOMIZE", lines.join('\n'));
    ASSERT_TRUE(shuffled.endsWith('\n'));
    QStringList result = shuffled.chopped(1).split('\n');
    result.sort();
    QStringList expected = lines;
    expected.sort();
    EXPECT_EQ(result, expected);
}

// The dispatcher hands its options to the cleaner it runs; a built-in line cleaner takes its
// operation and text from them, and its own identifier where they have none.
TEST_F(LineTextSteps, BuiltInLineCleanersReadTheRunOptions)
{
    // The token asks for an ascending sort, so "b" staying before "a" in the prefix row shows that
    // the operation in the options wins and no sort takes place. An unknown operation does not
    // even add the final line feed.
    const struct {
        const char *name;
        QVariantMap options;
        QString expected;
    } cases[] = {
        { "options name the operation",
            { { "identifier", "vermilox.line.prefix.add" }, { "text_value", "- " } },
            "- b\n- a\n" },
        { "sort direction from the options",
            { { "identifier", "vermilox.line.sort" }, { "direction", 1 } }, "b\na\n" },
        { "options without an operation", { { "unrelated", true } }, "a\nb\n" },
        { "an operation it does not know", { { "identifier", "LINE_NOTHING" } }, "b\na" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vx::AttributedString text("b\na");
        ActionEngine::doAction("#LINE_SORT_ASCENDING", text, c.options);
        EXPECT_EQ(text.string(), c.expected);
    }
}

// The text is in descending order already, so the line feed at the end is what shows that the
// second action ran and the first did not.
TEST(LineAction, WithoutOptionsOrParametersNothingChanges)
{
    vx::AttributedString text("b\na");
    LineAction().performActionWithOptions(text, {});
    EXPECT_EQ(text.string(), "b\na");
    LineAction::actionWithIdentifier("LINE_SORT_DESCENDING")->performAction(text);
    EXPECT_EQ(text.string(), "b\na\n");
}

// Gives the table below one plain function pointer per class. A null step gives false, and a class
// derived from Step would also match.
template <typename Step> bool isA(const StepAction *step)
{
    return dynamic_cast<const Step *>(step) != nullptr;
}

// Checks both halves of the way from identifier to object, since a class name listed in the map is
// of no use unless createStep knows it too. The name need not match the C++ class:
// "UserSubstringAction" makes a SubstringStep.
TEST(StepTable, LineAndTextStepsHaveTheirClasses)
{
    const struct {
        const char *identifier;
        const char *className;
        bool (*check)(const StepAction *);
    } rows[] = {
        { "vermilox.line.sort", "LineAction", isA<LineAction> },
        { "vermilox.line.prefix.add", "LineAction", isA<LineAction> },
        { "vermilox.line.prefix.remove", "LineAction", isA<LineAction> },
        { "vermilox.line.suffix.add", "LineAction", isA<LineAction> },
        { "vermilox.line.suffix.remove", "LineAction", isA<LineAction> },
        { "vermilox.text.insert", "TextInsertAction", isA<TextInsertAction> },
        { "vermilox.text.tag", "TagTextAction", isA<TagTextAction> },
        { "vermilox.text.delete", "DeleteTextAction", isA<DeleteTextAction> },
        { "vermilox.text.leftchars", "UserSubstringAction", isA<SubstringStep> },
        { "vermilox.text.rightchars", "UserSubstringAction", isA<SubstringStep> },
        { "vermilox.text.midchars", "UserSubstringAction", isA<SubstringStep> },
        { "vermilox.text.titlecase", "TitleCaseAction", isA<TitleCaseAction> },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(StepTable::commandMap().value(row.identifier), row.className);
        const StepActionPtr made = StepTable::createStep(row.className, {});
        // The pointer is tested first, so a name that makes nothing fails the row instead of
        // crashing the test.
        EXPECT_TRUE(made && row.check(made.get()));
    }
}

} // namespace
