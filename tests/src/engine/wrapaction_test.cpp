/*
 * Checks how WrapAction breaks lines and puts quote marks before them. The action is reached in
 * three ways: through the dispatcher's tokens, through its own factory functions, and through the
 * step table that custom cleaners use. A width given to the action wins over the one in the stored
 * wrap options. Those options live in the shared user defaults, so the fixture writes them before
 * each case and removes them after it.
 */
#include "engine_test_support.h"

#include "model/appservices.h"
#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "src/engine/builtins/wrapaction.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/steps/steptable.h"

#include <gtest/gtest.h>

namespace
{

// Runs the action directly on a text without styles, for the cases where the characters are what
// counts.
QString wrapped(const BaseActionPtr &action, const QString &input)
{
    vx::AttributedString text(input);
    action->performAction(text);
    return text.string();
}

// With the wrap options the application writes at launch (width 70).
class WrapAndQuote : public ::testing::Test
{
protected:
    void SetUp() override { VXApplicationDefaults::setupDefaultPreferences(defaults); }
    void TearDown() override
    {
        // The defaults outlast a case, so a width of 10 stored by one would otherwise change the
        // wrapping of another.
        defaults.removeObject(VXApplicationDefaults::WrapOptionsKey);
        defaults.removeObject(VXApplicationDefaults::WrapOptionsDefaultKey);
    }

    vx::UserDefaults &defaults = vx::UserDefaults::standard();
};

TEST_F(WrapAndQuote, BuiltInsThroughTheDispatcher)
{
    // The sentence has 60 characters, 61 with the line feed that the "#WRAP_AT_60" row adds, and
    // still fits there. Up to "adipiscing" it has 50, so "#WRAP_AT_50" breaks right behind that
    // word.
    const QString sixtyOne
        = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit. Sed");
    // Except for the raised level, quoting rewraps first, so "one\ntwo" becomes a single line
    // behind one " >> ". A first line without marks has level 0, and its text is just joined.
    const struct {
        const char *token;
        QString input;
        QString expected;
    } cases[] = {
        { "#REWRAP_TEXT", "", "" },
        { "#REWRAP_TEXT", "short\nlines\n\nnext", "short lines\n\nnext" },
        { "#WRAP_AT_50", sixtyOne,
            "Lorem ipsum dolor sit amet, consectetur adipiscing\nelit. Sed" },
        { "#WRAP_AT_60", sixtyOne + "\n", sixtyOne + "\n" },
        { "#QUOTE_TEXT", "a b\n", " > a b\n" },
        { "#QUOTE_L2", "one\ntwo", " >> one two" },
        { "#QUOTE_L4", "x", " >>>> x" },
        // The old quoting goes, and the new one has the first line's level and spacing.
        { "#QUOTE_BASED_FIRST_LINE", ">>  old\n>>  text\n", " >>  old text\n" },
        { "#QUOTE_BASED_FIRST_LINE", "plain\ntext", "plain text" },
        // Lines stay lines; each gets one more level.
        { "#INCREASE_QUOTE_LEVEL", " > one\n > two", " >  > one\n >  > two" },
    };
    for (const auto &c : cases) {
        vx::AttributedString text(c.input, underlineStyle);
        ActionEngine::doAction(QString::fromLatin1(c.token), text);
        EXPECT_EQ(text.string(), c.expected) << c.token << " on " << c.input.toStdString();
        // An empty text has no run to compare.
        if (!text.isEmpty()) {
            EXPECT_EQ(runsOf(text), QList<StyledRun>({ { text.string(), underlineStyle } }))
                << c.token;
        }
    }
}

TEST_F(WrapAndQuote, LineBreaking)
{
    // At width 10, "aaaa bbbb" has 9 characters and the next word would make it 14, so the break
    // falls before it. At width 5, "klm nop" has 7, more than the 6 that may stand on a line.
    const struct {
        qint64 width;
        const char *input;
        const char *expected;
    } cases[] = {
        { 10, "aaaa bbbb cccc", "aaaa bbbb\ncccc" },
        // The limit counts the line break: a line may be one character longer than the width.
        { 10, "aaaaa bbbbb ccc", "aaaaa bbbbb\nccc" },
        // A word longer than the line is not split; breaking goes on at the next space.
        { 5, "abcdefghij klm nop", "abcdefghij\nklm\nnop" },
        { 5, "ab cdefghijkl mn", "ab\ncdefghijkl\nmn" },
        { 10, "abcdefghijklmnop", "abcdefghijklmnop" },
        { 10, "a\n", "a\n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(wrapped(WrapAction::actionWrapTextAt(c.width), c.input), c.expected) << c.input;
}

TEST_F(WrapAndQuote, QuoteStrings)
{
    // A level of 12 is cut to 10 marks, while -3 gives no quote and is still reported as -3. In
    // the rows with 99 the level is read from the text: "> >\t x" has two marks and two blanks
    // after them, which gives " >>  " with the tab turned into a blank. Marks after the first word
    // do not count.
    const struct {
        QVariantMap params;
        const char *text;
        const char *quote;
        qint64 level;
    } cases[] = {
        { {}, "x", "", 0 },
        { { { "quote_level", 2 } }, "x", " >> ", 2 },
        { { { "quote_level", 12 } }, "x", " >>>>>>>>>> ", 10 },
        { { { "quote_level", -3 } }, "x", "", -3 },
        { { { "quote_level", 1 }, { "quote_prefix", "" }, { "quote_marker", "|" },
              { "quote_postfix", "" } },
            "x", "|", 1 },
        // The blanks after the last marker become the postfix, ten at most.
        { { { "quote_level", 99 } }, "> >\t x", " >>  ", 2 },
        { { { "quote_level", 99 } }, ">              x", " >          ", 1 },
        { { { "quote_level", 99 } }, "x > y", "", 0 },
    };
    for (const auto &c : cases) {
        WrapAction action(c.params);
        qint64 level = 0;
        vx::LogCapture log;
        EXPECT_EQ(action.calculateSmartQuoteValues(c.text, &level), c.quote) << c.text;
        EXPECT_EQ(level, c.level) << c.text;
    }
}

TEST_F(WrapAndQuote, WidthFromTheStepOrTheOptions)
{
    // The text is 14 characters long: too long for the stored width of 10, but not for the 20
    // given to the second action.
    defaults.setObject(
        QVariantMap { { "wrap_amount", 10 } }, VXApplicationDefaults::WrapOptionsKey);
    EXPECT_EQ(wrapped(WrapAction::actionWrapText(), "aaaa bbbb cccc"), "aaaa bbbb\ncccc");
    EXPECT_EQ(wrapped(WrapAction::actionWrapTextAt(20), "aaaa bbbb cccc"), "aaaa bbbb cccc");
}

TEST_F(WrapAndQuote, StepsOfCustomCleaners)
{
    // Both step names lead to the same class, and the parameters decide whether it quotes.
    EXPECT_EQ(StepTable::commandMap().value("vermilox.text.wrap"), "WrapAction");
    EXPECT_EQ(StepTable::commandMap().value("vermilox.text.quote"), "WrapAction");

    // Marker characters are text, never template syntax.
    const StepActionPtr step = StepTable::createStep("WrapAction",
        { { "wrap_amount", 10 }, { "quote_level", 1 }, { "quote_prefix", "" },
            { "quote_marker", "$1\\" }, { "quote_postfix", " " } });
    // The step is used through its pointer next, so a missing one has to end the case here.
    ASSERT_TRUE(step);
    // The width applies to the text without its quote: "aaaa bbbb" has 9 characters and fits into
    // 10, although the finished line has 13.
    EXPECT_EQ(wrapped(step, "aaaa bbbb cccc dddd"), "$1\\ aaaa bbbb\n$1\\ cccc dddd");
}

} // namespace
