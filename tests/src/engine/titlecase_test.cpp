/*
 * Checks title casing at three levels: as a step of a custom cleaner, as the built-in
 * "#TITLE_CASE1", and on TitleCaseAction directly. The cleaner cases fix what users see, for plain
 * and for styled text. The direct cases look at the word lists an action builds from its
 * parameters. The last one compares the two ways of casing a text, all at once and line by line,
 * over thousands of generated lines.
 */
#include "custom_cleaner_support.h"
#include "engine_test_support.h"

#include "platform/core/log.h"
#include "src/engine/builtins/titlecaseaction.h"

#include <gtest/gtest.h>

#include <random>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace titlecase_cases
{

using namespace customcleaner;

namespace
{

    // Builds the step as a cleaner stores it. Without parameters the action works with its
    // built-in small words and no special words.
    QVariantMap titleCase(const QVariantMap &parameters = {})
    {
        return step("vermilox.text.titlecase", parameters);
    }

    class TitleCaseSteps : public CustomCleanerTest
    {
    };

    TEST_F(TitleCaseSteps, CapitalisesAllButTheSmallWordsInside)
    {
        const QVariantMap specialAppend { { "special_words_append", true } };
        // The first and the last word of a line get a capital even when they are small words;
        // between them small words stay low. Special words are taken literally on both sides. Read
        // as a pattern, the dot of "Node.js" would match the x of "nodexjs". Small words given
        // without small_words_append replace the built-in list, so with "it" alone the word "of"
        // becomes "Of".
        const struct {
            const char *name;
            QVariantMap parameters;
            QString input;
            QString expected;
        } cases[] = {
            { "small words inside", {}, "the lord of the rings", "The Lord of the Rings" },
            { "small word at the end", {}, "what it is for", "What It Is For" },
            { "small words behind punctuation at both ends", {}, "\"the end of\"?",
                "\"The End Of\"?" },
            { "capitals lowered", {}, "WAR AND PEACE", "War and Peace" },
            { "abbreviation kept", {}, "U.S. army", "U.S. Army" },
            { "apostrophes", {}, "it's john\u2019s day", "It's John\u2019s Day" },
            { "built-in special words only on request", {}, "at&t and q&a", "At&T and Q&A" },
            { "built-in special words appended", specialAppend, "at&t and q&a", "AT&T and Q&A" },
            { "own special words", { { "special_words_list", "iPhone NASA" } },
                "my iphone from nasa", "My iPhone From NASA" },
            { "special words are not patterns", { { "special_words_list", "Node.js" } },
                "nodexjs or node.js", "Nodexjs or Node.js" },
            { "special words are not templates", { { "special_words_list", "A$AP" } }, "a$ap rocky",
                "A$AP Rocky" },
            { "versus is small", {}, "smith v jones", "Smith v Jones" },
            { "versus with a dot", {}, "smith vs. jones", "Smith vs. Jones" },
            { "versus switched off", { { "handle_vscase", false } }, "smith v jones",
                "Smith V Jones" },
            { "own small words replace the built-in ones", { { "small_words_list", "it" } },
                "the art of it all", "The Art Of it All" },
            { "own small words appended",
                { { "small_words_list", "it" }, { "small_words_append", true } },
                "the art of it all", "The Art of it All" },
            { "lines one by one, no line feed added", {}, "the end\nof it", "The End\nOf It" },
            { "final line feed kept", {}, "a tale of\n\n", "A Tale Of\n\n" },
            { "empty", {}, "", "" },
            { "separators that end a line kept", {}, "the end. . \n. ", "The End. . \n. " },
            { "separators that end a line kept with own small words",
                { { "small_words_list", "of" } }, "war of. . \n. ", "War of. . \n. " },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            // Each row gets a cleaner of its own, so the parameters of one row cannot reach the
            // next.
            EXPECT_EQ(run(addCleaner({ titleCase(c.parameters) }), c.input), c.expected);
        }
    }

    TEST_F(TitleCaseSteps, BuiltInTitleCase)
    {
        // The line feed ends the line but is no word, so "rings" still counts as the last one and
        // the break comes through untouched.
        EXPECT_EQ(run("#TITLE_CASE1", "the lord of the rings\n"), "The Lord of the Rings\n");
    }

    // Only letter case changes, so every character keeps the attributes it had, within a word
    // and on the line breaks.
    TEST_F(TitleCaseSteps, CharactersKeepTheirAttributes)
    {
        // The word "wARS" spans two runs. Its S must become small because the word began in the
        // run before, so casing has to look at whole words and not at one run at a time. The
        // linked line break checks that "the" after it starts a new line and gets its capital.
        const vx::AttributedString styled = textOfRuns({ { "wAR", {} }, { "S of", underlineStyle },
            { " peace", {} }, { "\n", linkStyle }, { "the world", {} } });
        const vx::AttributedString expected
            = textOfRuns({ { "War", {} }, { "s of", underlineStyle }, { " Peace", {} },
                { "\n", linkStyle }, { "The World", {} } });
        EXPECT_EQ(run(addCleaner({ titleCase() }), styled), expected);
    }

    TEST_F(TitleCaseSteps, SmallWordsThatAreNoPatternChangeOnlyTheCapitals)
    {
        // Small words are used as patterns, unlike special words, and the open parenthesis in
        // "(of" makes the pattern invalid. The action then goes on without small words, so "of" is
        // capitalised like any other word.
        vx::LogCapture log;
        EXPECT_EQ(run(addCleaner({ titleCase({ { "small_words_list", "(of" } }) }), "war of words"),
            "War Of Words");
        // The bad pattern must leave a trace in the log, as the result alone does not tell why
        // "Of" has a capital.
        EXPECT_FALSE(log.lines().isEmpty());
    }

    TEST(TitleCaseAction, WordListsFollowTheSwitches)
    {
        // Own small words are lowered ("Of The" gives "of the"), while special words keep their
        // letters, since those are the spelling to produce. Appended words go behind the built-in
        // ones, and the two versus patterns are there only with handle_vscase on. In the last row
        // the built-in special words end in a blank, which stays when no own words follow.
        const struct {
            QVariantMap parameters;
            QString smallWords;
            QString specialWords;
        } cases[] = {
            { {}, "a an and as at but by en for if in of on or the to via v[.]? vs[.]?", "" },
            { { { "small_words_list", "Of The" }, { "handle_vscase", false },
                  { "special_words_list", "iOS" } },
                "of the", "iOS" },
            { { { "small_words_list", "X" }, { "small_words_append", true },
                  { "handle_vscase", false }, { "special_words_append", true } },
                "a an and as at but by en for if in of on or the to via x", "AT&T Q&A " },
        };
        for (const auto &c : cases) {
            const TitleCaseAction action(c.parameters);
            EXPECT_EQ(action.smallWords(), c.smallWords);
            EXPECT_EQ(action.specialWords(), c.specialWords);
        }
        // The blanks between the words become alternation bars, so a small word cannot itself
        // contain a blank.
        EXPECT_EQ(TitleCaseAction({ { "small_words_list", "a b" }, { "handle_vscase", false } })
                      .smallWordsRegex(),
            "a|b");
    }

    // A text is taken in title case all at once where that gives what the lines give one by
    // one: the same result both ways, over lines that meet every rule at a line's or a clause's
    // edge.
    TEST(TitleCaseAction, TheWholeTextAtOnceGivesWhatItsLinesGiveOneByOne)
    {
        // No entry may hold a line feed: the lines are joined with it below, and such an entry
        // would count as one line in one way of casing and as two in the other. Carriage returns
        // and the Unicode line and paragraph separators do occur, and both ways must treat them
        // alike.
        QStringList lines {
            "the lord of the rings",
            "\"the end of\"? it is. of course: the end; or not! a tale of",
            "u.s. army vs. the u.k. v. france",
            "it's john\u2019s day, o'BRIEN'S TOO",
            "  leading and trailing blanks of the  ",
            "\u201cthe quoted\u201d of the \"other\" one",
            "of",
            "a. b. c.",
            "end. . ",
            ". ",
            "\"",
            "combining e\u0301clair of cafe\u0301 the",
            "crlf line of the\r",
            "a line\u2028the separator of\u2029in",
            "\u0130stanbul and \u00dfig STRA\u00dfE",
            "\U0001D400\U0001D401 of mathematical letters",
            "numbers 3rd and 4TH of x2",
            "",
            "of the v. the vs. the V. THE Vs. x v.x vs.x v. v. of",
            "'S it'S O'S 'S' x'Sa (of) [the] {a} #of% the&of@ the*",
            "-the- of- -of ...of... of_ _of of2 2of",
            "the end of\r",
            "\r",
            "of?!",
        };
        // Lines of words that meet the rules, put together at random (the same each run).
        const QStringList words { "the", "The", "OF", "a", "An", "and", "for", "via", "v", "V.",
            "vs", "Vs.", "it's", "O'BRIEN'S", "'S", "'s", "x2", "_a", "a_", "A.B.", "e.g.", "u.s.",
            "end.", "...", "'tis", "rock'n'roll", "2nd", "3", "café", "caf\u00c9", "\u2019S",
            "stra\u00dfe", "\u0130f", "\u017fo", "\u212Aing", "\uFB01ne", "\U0001D400" };
        // The single blank is listed three times among 21 gaps, so about one gap in seven is a
        // plain blank. The empty gap glues two words together.
        const QStringList gaps { " ", " ", " ", "  ", "", "-", ", ", ". ", ": ", "; ", "? ", "! ",
            " \"", "\"", "'", "(", ") ", "$", "\t", " \u201c", "\u00a0" };
        // A constant seed gives the same sequence of numbers at each start, so a line that fails
        // can be met again.
        std::mt19937 random(7);
        const auto pick = [&random](const QStringList &from) {
            return from[qsizetype(random() % quint32(from.size()))];
        };
        for (int i = 0; i < 4000; ++i) {
            // One line in four begins with a gap, so punctuation or a blank also comes before the
            // first word.
            QString line = random() % 4 == 0 ? pick(gaps) : QString();
            // Gives one to eight words. The last one gets no gap, as the endings below decide how
            // a line closes.
            for (int count = int(random() % 8) + 1; count > 0; --count)
                line += pick(words) + (count > 1 ? pick(gaps) : QString());
            // Three of the nine endings are empty, so a third of the lines end right after a word.
            line += QStringList { "", "", "", ".", "?!", " ", "\"", "\r", ". \r" }[random() % 9];
            // Most lines plain ASCII, as most text is; the others through the patterns.
            if (random() % 3 != 0) {
                // Keeps the characters from blank to tilde and the carriage return. "café" shrinks
                // to "caf", and a tab disappears as well.
                QString ascii;
                for (const QChar c : line)
                    if (c.unicode() < 0x7f && (c.unicode() >= 0x20 || c == u'\r'))
                        ascii += c;
                line = ascii;
            }
            lines.append(line);
        }
        const QString text = lines.join(u'\n');
        // The last set names "of" as a special word although it is also a small one, and "U.S."
        // with its dots, so the rules meet on the same word.
        for (const QVariantMap &parameters :
            { QVariantMap {}, QVariantMap { { "handle_vscase", false } },
                QVariantMap { { "special_words_append", true } },
                QVariantMap { { "special_words_list", "iPhone U.S. of" } } }) {
            const TitleCaseAction action(parameters);
            // Stops here if the action would not take the text at once, since the comparison below
            // might then set the line-by-line way against itself.
            ASSERT_TRUE(action.wholeTextAtOnce());
            QStringList oneByOne;
            for (const QString &line : lines)
                oneByOne.append(action.titleCase(line));
            // Joining with the same line feed puts the single results back into the shape of the
            // text, so one comparison covers all lines of this parameter set.
            EXPECT_EQ(action.titleCaseLines(text), oneByOne.join(u'\n'));
        }
        // Own small words are patterns that might reach across a line end.
        EXPECT_FALSE(TitleCaseAction({ { "small_words_list", "of" } }).wholeTextAtOnce());
        // A special word with a line feed in it could match over two lines, which casing line by
        // line can never do.
        EXPECT_FALSE(TitleCaseAction({ { "special_words_list", "a\nb" } }).wholeTextAtOnce());
    }

} // namespace

} // namespace titlecase_cases
