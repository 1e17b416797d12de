/*
 * Runs the engine's find actions directly on small attributed strings and compares the text, and
 * where it matters the style runs, with what should remain. Literal and pattern replacement,
 * per-match decoding and splitting need nothing but the action itself. The find-and-apply tests
 * also need the shared ActionEngine: helper actions are stored there under a name, and the action
 * under test looks its cleaner up by that name and runs it on the matches. Since the engine is
 * shared, the fixture registers the helpers before a test and resets the engine after it.
 */
#include "engine_test_support.h"

#include "platform/core/error.h"
#include "platform/core/log.h"
#include "src/engine/builtins/findandapplyaction.h"
#include "src/engine/builtins/findreplaceaction.h"
#include "src/engine/builtins/regexaction.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/matchtransforms.h"

#include <gtest/gtest.h>

namespace
{

// Doubles the text it is given, so a match grows.
class DoubleAction : public BaseAction
{
public:
    void performAction(vx::AttributedString &text) override { text.append(text); }
};

TEST(FindReplaceAction, RemovesEveryOccurrenceAndCollapsesRepeats)
{
    vx::AttributedString text("xabyabab");
    FindReplaceAction::actionWithRemove("ab")->performAction(text);
    EXPECT_EQ(text.string(), "xy");

    // Occurrences above 1: runs of the first character, case and granularity ignored.
    text = vx::AttributedString("a-b--c---d-X");
    // With a count of 2 the lone hyphens stay, while the runs of two and of three each shrink to a
    // single "=". The closing "-X" stays as well, because just its first character is looked for.
    FindReplaceAction::actionWithFindReplace("-X", "=", true, 2, 2)->performAction(text);
    EXPECT_EQ(text.string(), "a-b=c=d-X");
}

TEST(FindReplaceAction, HonoursCaseAndWordOptions)
{
    vx::AttributedString text("Cat concat cat.");
    // Granularity 2 takes whole words: the "cat" inside "concat" stays, while the full stop after
    // the last "cat" still counts as a word end.
    FindReplaceAction::actionWithFindReplace("cat", "dog", true, 2, 1)->performAction(text);
    EXPECT_EQ(text.string(), "dog concat dog.");
    text = vx::AttributedString("Cat cat");
    FindReplaceAction::actionWithFindReplace("cat", "dog")->performAction(text);
    EXPECT_EQ(text.string(), "Cat dog");
}

TEST(RegExAction, LinesVariantsAnchorAtEveryLine)
{
    vx::AttributedString text("a\na\nA");
    // Without the lines variant "^" matches at the start of the text alone, so the second line
    // keeps its "a" for the next action to find.
    RegExAction::actionWithRegEx("^a", "b")->performAction(text);
    EXPECT_EQ(text.string(), "b\na\nA");
    RegExAction::actionWithRegExLines("^a", "c", true)->performAction(text);
    EXPECT_EQ(text.string(), "b\nc\nc");
    // The bits are those of the regex engine: 16 lets "^" match after a line break, 2 ignores
    // case. A user pattern thus gets line anchors without asking for them.
    EXPECT_EQ(RegExAction::actionWithUserRegEx("x", "", false)->options(), 16u);
    EXPECT_EQ(RegExAction::actionWithRegEx("x", "", true)->options(), 2u);
}

TEST(RegExAction, MatchTransformsDecodeMimeAndEntities)
{
    // The two hex digits are read as one single-byte character, so E9 gives U+00E9. Digits that
    // are not hex give an empty string, which deletes the match.
    EXPECT_EQ(TransformMimeEncoding::transformMimeText("=E9"), "é");
    EXPECT_EQ(TransformMimeEncoding::transformMimeText("=41"), "A");
    EXPECT_EQ(TransformMimeEncoding::transformMimeText("=ZZ"), "");
    EXPECT_EQ(RegExAction::transformHTMLEntityText("&eacute;"), "é");

    // The pattern accepts letters up to Z, more than hex allows, so "=ZZ" does reach the transform
    // and disappears from the result.
    auto mime = RegExAction::actionWithRegEx("=[0-9A-Z]{2}", "$0");
    mime->setupTransformMimeCallback();
    vx::AttributedString text("caf=E9=ZZ!");
    mime->performAction(text);
    EXPECT_EQ(text.string(), "café!");

    auto entities = RegExAction::actionWithRegEx("&#?\\w+;", "$0");
    entities->setupTransformHTMLEntityCallback();
    // 128512 is 0x1F600, which takes two UTF-16 units in the string. An unknown name such as
    // "&bogus;" is put back as it was, unlike a bad MIME sequence.
    text = vx::AttributedString("caf&eacute; &#128512; &bogus; &lt;b&gt;");
    entities->performAction(text);
    EXPECT_EQ(text.string(), "café \U0001F600 &bogus; <b>");

    // Without a delegate the transform is off.
    entities->setDelegate(nullptr);
    text = vx::AttributedString("&amp;");
    entities->performAction(text);
    // The template "$0" alone puts the match back unchanged.
    EXPECT_EQ(text.string(), "&amp;");
}

TEST(RegExAction, LiteralFindReplaceKeepsTheAttributesOfEachHit)
{
    vx::AttributedString text = textOfRuns({ { "a\t", underlineStyle }, { "b\tc", linkStyle } });
    // The search uses the text passed here, not the constructor's pattern, and expands the escape
    // to a tab first.
    RegExAction("unused", "", 0).applyFindReplace(text, "\\t", " | ");
    EXPECT_EQ(
        runsOf(text), QList<StyledRun>({ { "a | ", underlineStyle }, { "b | c", linkStyle } }));

    text = vx::AttributedString("Tab tab");
    RegExAction("unused", "", RegExAction::IgnoreCaseOption).applyFindReplace(text, "TAB", "x");
    EXPECT_EQ(text.string(), "x x");
    // With the lines bit set beside the ignore-case bit, "X" no longer finds "x".
    RegExAction("unused", "", RegExAction::IgnoreCaseOption | RegExAction::LinesOption)
        .applyFindReplace(text, "X", "y");
    EXPECT_EQ(text.string(), "x x");
}

TEST(RegExAction, SplitsAnAttributedStringAtAPattern)
{
    const vx::AttributedString text
        = textOfRuns({ { "one, ", underlineStyle }, { "two;three", linkStyle } });
    // A separator is dropped together with one space after it, so the ", " at the end of the
    // underlined run leaves no trace in either neighbour.
    const QList<vx::AttributedString> pieces = RegExAction::splitAttributedString(text, "[,;] ?");
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(runsOf(pieces[0]), QList<StyledRun>({ { "one", underlineStyle } }));
    EXPECT_EQ(runsOf(pieces[1]), QList<StyledRun>({ { "two", linkStyle } }));
    EXPECT_EQ(runsOf(pieces[2]), QList<StyledRun>({ { "three", linkStyle } }));
}

// Upper-cases the text, but fails on "a" as a pattern that runs out of time would.
class FailOnAAction : public BaseAction
{
public:
    void performAction(vx::AttributedString &text) override
    {
        // The throw comes before the text is touched, so a piece that fails stays as it was.
        if (text.string() == "a")
            throw vx::Exception("RKLICURegexException", "U_REGEX_TIME_OUT");
        text.replaceCharacters({ 0, text.length() }, text.string().toUpper());
    }
};

class FindAndApplyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ActionEngine::shared().storeObject(std::make_shared<DoubleAction>(), "##DOUBLE");
        ActionEngine::shared().storeObject(std::make_shared<FailOnAAction>(), "##FAIL_ON_A");
    }
    // The engine outlives the test; without the reset the helper names would still be registered
    // for later tests.
    void TearDown() override { ActionEngine::shared().resetActions(); }
};

// Going backwards keeps the ranges of earlier matches valid while the text grows: doubling the
// final "3" of "a1b22\t3" leaves "1" and "22" where they were found.
TEST_F(FindAndApplyTest, RunsTheCleanerOnEveryMatchFromTheLastToTheFirst)
{
    vx::AttributedString text = textOfRuns({ { "ab", underlineStyle }, { "cb", linkStyle } });
    FindAndApplyAction::findAndApplyCleanerAction(
        { { "find", "b" }, { "cleaner_name", "##DOUBLE" } })
        ->performAction(text);
    EXPECT_EQ(runsOf(text), QList<StyledRun>({ { "abb", underlineStyle }, { "cbb", linkStyle } }));

    text = vx::AttributedString("a1b22\t3");
    // Type 1 turns the find text into a pattern; without a type it is taken literally.
    FindAndApplyAction::findAndApplyCleanerAction(
        { { "type", 1 }, { "find", "\\d+" }, { "cleaner_name", "##DOUBLE" } })
        ->performAction(text);
    EXPECT_EQ(text.string(), "a11b2222\t33");

    // A plain find text has its escapes expanded.
    FindAndApplyAction::findAndApplyCleanerAction(
        { { "find", "\\t" }, { "cleaner_name", "##DOUBLE" } })
        ->performAction(text);
    EXPECT_EQ(text.string(), "a11b2222\t\t33");
}

TEST_F(FindAndApplyTest, WithoutAFindTextOrAValidPatternNothingHappens)
{
    vx::LogCapture log;
    vx::AttributedString text("abc");
    for (const QVariantMap &info : { QVariantMap { { "cleaner_name", "##DOUBLE" } },
             QVariantMap { { "find", "" }, { "cleaner_name", "##DOUBLE" } },
             QVariantMap { { "type", 1 }, { "find", "(" }, { "cleaner_name", "##DOUBLE" } } })
        FindAndApplyAction::findAndApplyCleanerAction(info)->performAction(text);
    EXPECT_EQ(text.string(), "abc");
    // Even the pattern that does not compile is passed over without a log line.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(FindAndApplyTest, AFailureIsLoggedAndKeepsTheMatchesAlreadyHandled)
{
    vx::AttributedString text("a b c");
    vx::LogCapture log;
    FindAndApplyAction::findAndApplyCleanerAction(
        { { "type", 1 }, { "find", "\\w" }, { "cleaner_name", "##FAIL_ON_A" } })
        ->performAction(text);
    // The matches are handled as c, b, a, so two are upper-cased before "a" throws, and they keep
    // that result.
    EXPECT_EQ(text.string(), "a B C");
    EXPECT_EQ(log.lines(),
        QStringList({ "RKLICURegexException caught in 'regularExpressionWithString:'\n",
            "reason = \"U_REGEX_TIME_OUT\"\n" }));
}

// On a whole text performAction does nothing; the cleaner runs through applyActionToSubText, which
// is given the piece to work on.
TEST_F(FindAndApplyTest, TaggedTextRunsItsCleanerOnlyOnPiecesHandedToIt)
{
    auto tagged = FindTaggedTextAction::findTaggedTextAction({ { "cleaner_name", "##DOUBLE" } });
    vx::AttributedString text("ab");
    tagged->performAction(text);
    EXPECT_EQ(text.string(), "ab");
    tagged->applyActionToSubText(text);
    EXPECT_EQ(text.string(), "abab");
}

} // namespace
