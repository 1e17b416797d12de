/*
 * Feeds small texts to the engine's text built-ins and compares both the characters and the style
 * runs that come back. Most cases go through ActionEngine::doAction with a token, which changes
 * the text in place; the option cases for quotes and the call by name build an action and run it
 * directly. Two process-wide objects are involved, the shared engine and the shared database. A
 * case that stores something in either has to take it out again, or later cases would meet it.
 */
#include "engine_test_support.h"

#include "model/vxdatabase.h"
#include "platform/core/log.h"
#include "src/engine/builtins/makeparagraphsaction.h"
#include "src/engine/builtins/smartenquotesaction.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/performaction.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace std::literals;

namespace
{

// One row of the catalogue: the token to run, the text it gets and the text it must leave. The
// views point at literals, so a row can be copied freely without owning its characters.
struct TextCase {
    const char *name;
    // Handed on as the key of the built-in, so it has to match the registered token with its
    // leading "#".
    const char *token;
    std::u16string_view input;
    std::u16string_view expected;
    // Joined lines get plain line feeds; every other result keeps the text's one style.
    bool styledThroughout = true;
};

class TextBuiltIns : public ::testing::TestWithParam<TextCase>
{
};

// Through the dispatcher, on an underlined text, logging nothing.
TEST_P(TextBuiltIns, RunThroughTheDispatcher)
{
    const TextCase &c = GetParam();
    const vx::AttributedString text
        = expectBuiltInResult(c.token, c.input, c.expected, underlineStyle);
    // An empty result has no character to carry a style, so there is no run to compare. Rows with
    // styledThroughout off mix styles and are compared by their characters here;
    // RemoveDuplicateLines below looks at their runs.
    if (!text.isEmpty() && c.styledThroughout) {
        EXPECT_EQ(runsOf(text), QList<StyledRun>({ { text.string(), underlineStyle } }));
    }
}

// The lambda at the end makes a row's name part of the test name, so names must be unique and hold
// nothing but letters, digits and underscores. Duplicate lines are compared exactly: of the lines
// a, b, blank, a, blank, b, A and "a ", the second a and the second b go, while A, "a " with its
// trailing blank and both blank lines stay.
INSTANTIATE_TEST_SUITE_P(Catalogue, TextBuiltIns,
    ::testing::Values(TextCase { "ParagraphLinesJoin", "#MAKE_PARAGRAPHS", u"one\ntwo\n\nthree\n"sv,
                          u"one two\n\nthree\n"sv },
        TextCase { "ParagraphTrailingBlanksGo", "#MAKE_PARAGRAPHS",
            u"one \t\u00A0\ntwo  \n\n\nx |\ny\n"sv, u"one two\n\n\nx | y\n"sv },
        TextCase { "ListItemsKeepTheirLines", "#MAKE_PARAGRAPHS",
            u"Intro\ntext\n1. a\n2) b\n  3. c\n- d\n* e\n+ f\n\u00B7 g\nh\n"sv,
            u"Intro text\n1. a\n2) b\n  3. c\n- d\n* e\n+ f\n\u00B7 g h\n"sv },
        TextCase { "RuleLinesStandApart", "#MAKE_PARAGRAPHS", u"text\nmore\n----\nnext\nline\n"sv,
            u"text more\n\n---- \n\n\nnext line\n"sv },
        // The action's own working characters and the ones it used to use are plain text.
        TextCase { "MarkerLikeCharactersSurvive", "#MAKE_PARAGRAPHS",
            u"a\uC2A9\nb\uF00D\uF00D\n\uC2A9c\n\uF00D\uF00D\nd"sv,
            u"a\uC2A9 b\uF00D\uF00D \uC2A9c \uF00D\uF00D d"sv },
        TextCase { "PrivateUseCharactersSurvive", "#MAKE_PARAGRAPHS",
            u"x\n\uE000y\n\uE001\uE001z\n\uE002\uE003w\uE002\n\uE005\uE004\n1. \uE000\n\uE002"sv,
            u"x \uE000y \uE001\uE001z \uE002\uE003w\uE002 \uE005\uE004\n1. \uE000 \uE002"sv },
        TextCase { "DuplicatesGoBlankLinesStay", "#REMOVE_DUPLICATE_LINES",
            u"a\nb\n\na\n\nb\nA\na \n"sv, u"a\nb\n\n\nA\na \n"sv, false },
        TextCase { "DuplicatesGetAFinalLineFeed", "#REMOVE_DUPLICATE_LINES", u"x\ny\nx"sv,
            u"x\ny\n"sv, false },
        TextCase { "DuplicatesOfNothing", "#REMOVE_DUPLICATE_LINES", u""sv, u""sv },
        TextCase { "Rot13", "#ENCRYPT_WITH_ROT13", u"Hello, World! AMNZamnz \u00E9\u00C9 09"sv,
            u"Uryyb, Jbeyq! NZAMnzam \u00E9\u00C9 09"sv },
        TextCase { "SmartQuotes", "#SMARTEN_QUOTES", u"\"Hi,\" she said, \"it's 'fine'.\""sv,
            u"\u201CHi,\u201D she said, \u201Cit\u2019s \u2018fine\u2019.\u201D"sv },
        TextCase {
            "SmartQuotesWithout", "#SMARTEN_QUOTES", u"no quotes here"sv, u"no quotes here"sv },
        TextCase { "HTMLQuotesSpareTags", "#HTML_SMARTEN_QUOTES",
            u"<a href=\"x\" title='y'>\"Hi\"</a> it's <B CLASS=\"b\">'so'</B>"sv,
            u"<a href=\"x\" title='y'>\u201CHi\u201D</a> it\u2019s <B CLASS=\"b\">\u2018so\u2019</B>"sv },
        TextCase { "HTMLQuotesWithoutTags", "#HTML_SMARTEN_QUOTES", u"\"Hi\" it's"sv,
            u"\u201CHi\u201D it\u2019s"sv }),
    [](const auto &info) { return std::string(info.param.name); });

// Thirteen places forward twice make 26, a full turn of the alphabet, so a second pass must give
// back the start, runs included.
TEST(Rot13, TwiceRestoresTextAndRuns)
{
    // The last run holds characters that have no ROT13 partner. The emoji takes two UTF-16 units,
    // and changing either one would break it.
    const vx::AttributedString original = textOfRuns(
        { { "Hello ", underlineStyle }, { "World", linkStyle }, { " \u00FC\U0001F600 Zz", {} } });
    vx::AttributedString text = original;
    ActionEngine::doAction("#ENCRYPT_WITH_ROT13", text);
    EXPECT_EQ(runsOf(text),
        QList<StyledRun>({ { "Uryyb ", underlineStyle }, { "Jbeyq", linkStyle },
            { " \u00FC\U0001F600 Mm", {} } }));
    ActionEngine::doAction("#ENCRYPT_WITH_ROT13", text);
    // Compares the whole attributed text, so a run that was split or lost its style on the way
    // fails even when the letters are right.
    EXPECT_EQ(text, original);
}

TEST(MakeParagraphs, JoinedLinesKeepTheirStyles)
{
    // Two joins in one text: "bold\n" ends where the style changes, and "plain \n" has a blank
    // before its break. That blank and the break together become one space, so the second run
    // reads "plain end\n" and not "plain  end\n".
    vx::AttributedString text
        = textOfRuns({ { "bold\n", underlineStyle }, { "plain \nend\n", linkStyle } });
    ActionEngine::doAction("#MAKE_PARAGRAPHS", text);
    // The line feed that joins takes the style of the break it replaces.
    EXPECT_EQ(runsOf(text),
        QList<StyledRun>({ { "bold ", underlineStyle }, { "plain end\n", linkStyle } }));
}

TEST(RemoveDuplicateLines, FirstOccurrenceKeepsItsStyle)
{
    // The lines are a, b, a, b, with the first a underlined and the rest linked. The later a and b
    // are dropped, and the a that stays must still be underlined.
    vx::AttributedString text = textOfRuns({ { "a\n", underlineStyle }, { "b\na\nb", linkStyle } });
    ActionEngine::doAction("#REMOVE_DUPLICATE_LINES", text);
    // The line feeds are put in anew and carry no style, even though the first one was underlined
    // in the input. This is why the catalogue rows for this token set styledThroughout to false.
    EXPECT_EQ(runsOf(text),
        QList<StyledRun>(
            { { "a", underlineStyle }, { "\n", {} }, { "b", linkStyle }, { "\n", {} } }));
}

// A row for the quote option below. It has no name, so gtest tells the rows apart by their index.
struct QuoteCase {
    std::u16string_view input;
    std::u16string_view expected;
};

class CharacterSetQuotes : public ::testing::TestWithParam<QuoteCase>
{
};

// A quote opens after a blank, a tab, a line break, a no-break space, "(", "{", "[" (and the
// start of the text), and closes after anything else.
TEST_P(CharacterSetQuotes, OpenOrCloseByTheCharacterBefore)
{
    vx::AttributedString text(qs(GetParam().input), underlineStyle);
    // Picks the option on the action itself instead of going through a token, so nothing but this
    // one action touches the text.
    SmartenQuotesAction::actionWithOptions(SmartenQuotesAction::CharacterSetQuotes)
        ->performAction(text);
    EXPECT_EQ(runsOf(text), QList<StyledRun>({ { qs(GetParam().expected), underlineStyle } }));
}

// In the third row the apostrophe follows a t and closes, the first double quote follows a blank
// and opens, the second follows a quote and closes, and the last follows a no-break space and
// opens. The last row needs the sv suffix: it keeps the length, where a plain literal would end at
// its leading NUL.
INSTANTIATE_TEST_SUITE_P(Options2, CharacterSetQuotes,
    ::testing::Values(QuoteCase { u"\"a\" 'b'"sv, u"\u201Ca\u201D \u2018b\u2019"sv },
        QuoteCase { u"(\"x\")\n'y'\t\"z\""sv, u"(\u201Cx\u201D)\n\u2018y\u2019\t\u201Cz\u201D"sv },
        QuoteCase { u"it's \"\"\u00A0'"sv, u"it\u2019s \u201C\u201D\u00A0\u2018"sv },
        QuoteCase { u"\0\"\0'"sv, u"\0\u201D\0\u2019"sv }));

TEST(SmartenQuotes, UnknownOptionsChangeNothing)
{
    vx::AttributedString text(QStringLiteral("\"a\" 'b'"));
    // An option number the action has no rule for must leave straight quotes straight, not fall
    // back to some other style.
    SmartenQuotesAction::actionWithOptions(7)->performAction(text);
    EXPECT_EQ(text.string(), "\"a\" 'b'");
}

TEST(PerformAction, RunsByNameAndStopsAtItself)
{
    ActionEngine &engine = ActionEngine::shared();
    vx::AttributedString text(QStringLiteral("Abc"));
    // PerformAction finds its target by name, not by token. Upper-casing the name checks that the
    // lookup does not hinge on letter case; "Abc" moved by thirteen places is "Nop".
    PerformAction::actionWithName(engine.nameFromToken("#ENCRYPT_WITH_ROT13").toUpper())
        ->performAction(text);
    EXPECT_EQ(text.string(), "Nop");

    // Stores an action under the very name it calls, so running it would call itself without end.
    engine.storeObject(PerformAction::actionWithName("##SELF"), "##SELF");
    vx::LogCapture log;
    ActionEngine::doAction("##SELF", text);
    // The inner call is skipped, so the text stays as the first part left it, and the log gets
    // exactly one line, not one per level.
    EXPECT_EQ(text.string(), "Nop");
    EXPECT_EQ(log.lines(),
        QStringList({ "Action: ##SELF is being called recursively and thus ignored." }));
    // The engine is shared by the whole process, so ##SELF must not stay in it for the cases that
    // follow.
    engine.resetActions();
}

// The ZaRuvad list lives in the data package; each case stores one and runs "#ZARUVAD".
class ZaRuvad : public ::testing::Test
{
protected:
    // An empty list makes "#ZARUVAD" fall back to "#ZAVER", as FallsBackToZaver shows, so no case
    // leaves its own list behind.
    void TearDown() override
    {
        VXDatabase::sharedDB().storeObject(QVariantList(), VXDatabase::ZaRuvadMember, 1);
    }

    // Stores the list first and runs the token after, since the action takes its steps from the
    // shared database.
    static QString run(const QVariant &list, qint64 version, const QString &input)
    {
        VXDatabase::sharedDB().storeObject(list, VXDatabase::ZaRuvadMember, version);
        vx::AttributedString text(input);
        ActionEngine::doAction("#ZARUVAD", text);
        return text.string();
    }

    // Gives the result of "#ZAVER" itself, so the fallback is compared with the real action and
    // not with a copied literal.
    static QString zaver(const QString &input)
    {
        vx::AttributedString text(input);
        ActionEngine::doAction("#ZAVER", text);
        return text.string();
    }
};

TEST_F(ZaRuvad, RunsTheStoredListWithoutItself)
{
    vx::LogCapture log;
    // The text goes from abc to ABC to NOP. The list's own token in the middle is passed over
    // silently, unlike the recursive PerformAction above, which logs a line.
    EXPECT_EQ(
        run(QVariantList { "#CONVERT_TO_UPPERCASE", "#ZARUVAD", "#ENCRYPT_WITH_ROT13" }, 1, "abc"),
        "NOP");
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

TEST_F(ZaRuvad, FallsBackToZaver)
{
    // Holds curly quotes, a control character, a double blank, a wrapped line and a run of blank
    // lines. "#ZAVER" changes such text, so leaving the input alone would not pass for a fallback.
    const QString input = QStringLiteral("\u201CHi\u201D\x01  there\nfriend\n\n\n\n\nbye\n");
    const QString expected = zaver(input);
    // A list of nothing but its own token has no step left to run and counts as empty.
    EXPECT_EQ(run(QVariantList { "#ZARUVAD" }, 1, input), expected);
    EXPECT_EQ(run(QVariantList(), 1, input), expected);
    // Only version 1 of the list is understood.
    EXPECT_EQ(run(QVariantList { "#CONVERT_TO_UPPERCASE" }, 2, input), expected);
}

TEST_F(ZaRuvad, ZaverCleansMailText)
{
    vx::LogCapture log;
    // The curly quotes become straight, the control character goes, two blanks become one, the
    // wrapped line is joined, and the five line feeds after "friend" shrink to one.
    EXPECT_EQ(zaver(QStringLiteral("\u201CHi\u201D\x01  there\nfriend  \n\n\n\n\nbye\n")),
        "\"Hi\" there friend\nbye\n");
}

TEST_F(ZaRuvad, ZaverTwoAlsoDropsEveryGreaterThanSign)
{
    vx::LogCapture log;
    const QString input = QStringLiteral("> a -> b\n>> c\n");
    vx::AttributedString text(input);
    ActionEngine::doAction("#ZAVER 2", text);
    // The greater-than sign in "a -> b" goes too, although it quotes nothing, so the expected text
    // is the plain "#ZAVER" result with each such sign removed.
    EXPECT_EQ(text.string(), zaver(input).remove(u'>'));
    // Without this, two empty texts would count as equal and the comparison above would prove
    // nothing.
    EXPECT_FALSE(text.string().isEmpty());
}

} // namespace
