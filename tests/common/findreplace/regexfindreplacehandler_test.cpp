/*
 * Tests find and replace with regular expressions, and the handler that replaces runs of one
 * character. Tables pin templates, option flags, group ranges and the replace hook. Random tests
 * then compare replaceAll with a model that expands the template for one match at a time, from the
 * last to the first, on styled texts and on plain ones, whether shared or not. The UTF-8 variant
 * is in turn compared with replaceAll on the decoded text. The model takes its matches from the
 * handler's own listing, so those comparisons check the replacing, while the tables check the
 * finding.
 */
#include "common/findreplace/regexfindreplacehandler.h"
#include "common/findreplace/regexstringoperations.h"
#include "common/findreplace/repeatingfindreplacehandler.h"
#include "tests/common/foundation/styledtext.h"

#include <gtest/gtest.h>

#include <random>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace regexfindreplacehandler_cases
{

using StyledText::markup;
using StyledText::styled;
using vx::Range;

namespace
{

    // The options come before ignoreCase here, but after it in the handler's constructor.
    QString replaced(const QString &text, const QString &regex, const QString &replace,
        quint64 options = 0, bool ignoreCase = false)
    {
        RegexFindReplaceHandler handler(regex, replace, ignoreCase, options);
        vx::AttributedString attributed = styled(text);
        handler.replaceAll(attributed);
        return markup(attributed);
    }

    // The groups of one match of the original text, for expanding a template by hand.
    class MatchGroups : public ReplacementStringDelegate
    {
    public:
        QString source;
        // Entry 0 is the whole match and entry n is group n, as offsets into source.
        QList<Range> ranges;
        // The whole match is in the list but is not a group, hence the - 1: three ranges allow $0
        // to $2.
        qsizetype captureMax() const override { return ranges.size() - 1; }
        QString capturedValue(qsizetype n) const override
        {
            // A number past the list and a group that took no part both expand to nothing. When
            // (a)|(b) matches "b", $1 is empty and $2 is "b".
            if (n >= ranges.size() || ranges[n].isNotFound())
                return QString();
            return source.mid(ranges[n].location, ranges[n].length);
        }
    };

    // Replace-all done the slow way: each match from the last to the first, one edit at a time.
    vx::AttributedString replacedOneByOne(
        vx::AttributedString text, const QString &regex, const QString &replace)
    {
        // Case matters and no flags are set, so the result can be compared only with handlers
        // built the same way.
        RegexFindReplaceHandler handler(regex, replace, false, 0);
        handler.calcAllMatchesInString(text.string());
        MatchGroups groups;
        // Groups are read from the original text, which stays as it is while `text` is edited.
        groups.source = text.string();
        ReplacementStringProcessor expander(replace);
        // The expander works through this pointer, so refilling groups.ranges is enough to prepare
        // the next expansion.
        expander.setDelegate(&groups);
        // One more than the captures, for the whole match at index 0.
        const qsizetype groupCount = captureCountForRegex(regex) + 1;
        // Going backwards keeps the ranges of earlier matches valid, whatever length the
        // replacements have.
        for (qsizetype i = handler.matchCount() - 1; i >= 0; --i) {
            groups.ranges.clear();
            for (qsizetype g = 0; g < groupCount; ++g)
                groups.ranges.append(handler.rangeOfMatchedStringAtIndex(i, g));
            const Range whole = groups.ranges[0];
            // The attributes are read before the edit, at the first character of the match. That
            // character exists because empty matches are not listed.
            text.replaceCharacters(whole,
                vx::AttributedString(
                    expander.replacementWithSubstitutions(), text.attributesAt(whole.location)));
        }
        return text;
    }

} // namespace

TEST(RegexFindReplaceHandler, ReplaceAll)
{
    struct Case {
        const char *why;
        QString text, regex, replace;
        quint64 options;
        bool ignoreCase;
        QString want;
    };
    // In "$U$1$E-$u$2" the upper case lasts from $U to $E, while $u affects one character, so "ab
    // cd" becomes "AB-Cd". In the row of template escapes the C++ literal stands for \t\$\\, which
    // yields a tab, a dollar sign and a backslash.
    const Case cases[] = {
        { "empty matches are never replaced", "abc", "^", "X", 0, false, "abc" },
        { "a group that took no part is empty", "ab", "(a)|(b)", "[$1$2]", 0, false, "[a][b]" },
        { "groups swap", "hello world", "(\\w+) (\\w+)", "$2 $1", 0, false, "world hello" },
        { "case markers", "ab cd", "(\\w+) (\\w+)", "$U$1$E-$u$2", 0, false, "AB-Cd" },
        { "^ at the text start only", "x\nx", "^x", "y", 0, false, "y\nx" },
        { "flag 16: ^ at every line", "x\nx", "^x", "y", 16, false, "y\ny" },
        { "dot stops at a line break", "a\nb", "a.b", "X", 0, false, "a\nb" },
        { "flag 8: dot matches it", "a\nb", "a.b", "X", 8, false, "X" },
        { "flag 2 ignores case", "ABC", "abc", "x", 2, false, "x" },
        { "ignoreCase ignores case", "ABC", "abc", "x", 0, true, "x" },
        { "flag 4 allows comments", "ab", "a b # note", "x", 4, false, "x" },
        { "bits 1 and 64 have no effect", "ABC", "abc", "x", 1 | 64, false, "ABC" },
        { "an invalid pattern replaces nothing", "a(b", "(", "x", 0, false, "a(b" },
        { "template escapes", "a b", " ", "\\t\\$\\\\", 0, false, "a\t$\\b" },
        { "runs of blanks", "a  \t b\tc", "[ \\t]+", " ", 0, false, "a b c" },
        { "replacement styled by its match", "*a*b a*b*", "a", "XY", 0, false, "*XY*b XY*b*" },
        { "whatever the template holds", "*x*-x", "x", "$0$0", 0, false, "*xx*-xx" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(replaced(c.text, c.regex, c.replace, c.options, c.ignoreCase), c.want) << c.why;
}

TEST(RegexFindReplaceHandler, ConvertsTheSuiteFlagsToIcuFlags)
{
    // The bits cannot be handed to ICU unchanged: 8 lets the dot match line breaks here, but is
    // the value of UREGEX_MULTILINE in ICU. In the last row bit 35 is dropped and 8 remains.
    const std::pair<quint64, RKLRegexOptions> cases[] = {
        { 2, UREGEX_CASE_INSENSITIVE }, { 4, UREGEX_COMMENTS }, { 8, UREGEX_DOTALL },
        { 16, UREGEX_MULTILINE }, { 32, UREGEX_UWORD }, { 1 | 64 | 128, 0 },
        { (quint64(1) << 35) | 8, UREGEX_DOTALL }, // only the low 32 bits are read
    };
    for (const auto &[bits, icu] : cases)
        EXPECT_EQ(RegexFindReplaceHandler("x", "", false, bits).convertedRegexOptions(), icu)
            << bits;
    const RegexFindReplaceHandler ignoring("x", "", true, 8);
    // regexOptions answers in the suite's own bits, with ignoreCase merged in as 2;
    // convertedRegexOptions gives the same two settings as ICU flags.
    EXPECT_EQ(ignoring.regexOptions(), 8u | 2u);
    EXPECT_EQ(
        ignoring.convertedRegexOptions(), RKLRegexOptions(UREGEX_DOTALL | UREGEX_CASE_INSENSITIVE));
    EXPECT_TRUE(ignoring.isRegex());
}

TEST(RegexFindReplaceHandler, ListsNonEmptyMatchesWithAllTheirGroups)
{
    RegexFindReplaceHandler handler("(a)|(b)", "", false, 0);
    EXPECT_TRUE(handler.valid());
    ASSERT_TRUE(handler.calcAllMatchesInString("xab"));
    EXPECT_EQ(handler.matchArray(), (QList<Range> { { 1, 1 }, { 2, 1 } }));
    // The second match is "b", in which group 1 took no part. It still gets an entry, so an index
    // means the same match in each capture's list.
    EXPECT_EQ(handler.matchArrayForCapture(1), (QList<Range> { { 1, 1 }, { vx::NotFound, 0 } }));
    EXPECT_EQ(handler.rangeOfMatchedStringAtIndex(1, 2), (Range { 2, 1 }));
    EXPECT_EQ(handler.rangeOfMatchedStringAtIndex(0, 3), (Range { vx::NotFound, 0 }));
    // The pattern has two groups, so capture 3 gives an empty list rather than one not-found entry
    // per match.
    EXPECT_TRUE(handler.matchArrayForCapture(3).isEmpty());

    EXPECT_FALSE(handler.calcAllMatchesInString("xyz"));
    RegexFindReplaceHandler invalid("(", "", false, 0);
    EXPECT_FALSE(invalid.valid());
    // An invalid pattern is not searched for literally either, although the text consists of that
    // very character.
    EXPECT_FALSE(invalid.calcAllMatchesInString("((("));
    EXPECT_FALSE(RegexFindReplaceHandler("", "", false, 0).valid());
}

// The hook receives the expanded template, not the match, and its return value goes into the text.
// A hook that keeps state has to expect the last match first.
TEST(RegexFindReplaceHandler, HookSeesEveryExpansionFromTheLastMatch)
{
    RegexFindReplaceHandler handler("\\d", "<$0>", false, 0);
    QStringList seen;
    handler.setDelegateWithReplaceSelector([&seen](const QString &text) {
        seen.append(text);
        return text + "!";
    });
    vx::AttributedString text(QStringLiteral("1a2"));
    handler.replaceAll(text);
    EXPECT_EQ(seen, (QStringList { "<2>", "<1>" }));
    EXPECT_EQ(text.string(), "<1>!a<2>!");
}

TEST(RegexFindReplaceHandler, ReplaceAllEqualsReplacingOneByOneFromTheEnd)
{
    const QStringList alphabet { "a", "b", " ", "\t", "\u00e9", "1", "*" };
    // "\\b" has empty matches alone and so must leave the text unchanged. In "(\\w)(\\w)?" the
    // second group may be absent, and several patterns have no groups although the templates name
    // $1 and $2.
    const QStringList patterns { "a+", "(a)|(b)", "[ \\t]+", "(\\w)(\\w)?", "\\b", "." };
    const QStringList templates { "", "x", "[$1$2]", "$u$1$0", "$U$0$E.", "\\n" };
    std::mt19937 random(11);
    const auto pick = [&](const QStringList &list) {
        return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random)];
    };
    for (int round = 0; round < 500; ++round) {
        QString markupText;
        const int length = std::uniform_int_distribution<int>(0, 16)(random);
        for (int i = 0; i < length; ++i)
            markupText += pick(alphabet);
        const vx::AttributedString text = styled(markupText);
        const QString regex = pick(patterns);
        const QString replace = pick(templates);
        vx::AttributedString onePass = text;
        RegexFindReplaceHandler(regex, replace, false, 0).replaceAll(onePass);
        // `text` is still unedited here, so the model and the handler start from the same string.
        ASSERT_TRUE(onePass == replacedOneByOne(text, regex, replace))
            << markupText.toStdString() << " / " << regex.toStdString() << " / "
            << replace.toStdString();
    }
}

// A plain text that nothing else holds is edited in its own buffer while the matches allow it
// (one replacement, never longer than its match, not too many matches) and rebuilt otherwise,
// also when that becomes clear half-way; a copy held elsewhere never changes.
TEST(RegexFindReplaceHandler, PlainTextsEditedInPlaceOrRebuiltGiveTheSameResult)
{
    // Blanks are frequent and a text can have 120 pieces, which gives both long runs and many
    // matches.
    const QStringList alphabet { "a", "b", " ", " ", "  ", "xyz", "1" };
    const QStringList patterns { "a+", " {2,}", "(a)|(b)", "[ab]+", "\\b", "(?<=a) +" };
    // "" and "-" are never longer than a match. "yy" fits a run of two but not a single character,
    // so a text can turn out unsuitable for editing in place after some matches have already
    // fitted. "[$0]" and "$1" differ from match to match.
    const QStringList templates { "", "-", "yy", "[$0]", "$1" };
    std::mt19937 random(7);
    const auto pick = [&](const QStringList &list) {
        return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random)];
    };
    for (int round = 0; round < 300; ++round) {
        QString characters;
        const int pieces = std::uniform_int_distribution<int>(0, 120)(random);
        for (int i = 0; i < pieces; ++i)
            characters += pick(alphabet);
        const QString regex = pick(patterns);
        const QString replace = pick(templates);
        const vx::AttributedString want
            = replacedOneByOne(vx::AttributedString(characters), regex, replace);

        // Building the string from a pointer and a size copies the characters. Passing
        // `characters` itself would share its buffer, and the text would no longer be its own.
        vx::AttributedString own(QString(characters.constData(), characters.size()));
        RegexFindReplaceHandler(regex, replace, false, 0).replaceAll(own);
        ASSERT_TRUE(own == want) << characters.toStdString() << " / " << regex.toStdString()
                                 << " / " << replace.toStdString();

        // Here the buffer is shared with `characters` and then with `held`, so the result has to
        // be made without writing into it.
        vx::AttributedString shared(characters);
        const vx::AttributedString held = shared;
        RegexFindReplaceHandler(regex, replace, false, 0).replaceAll(shared);
        ASSERT_TRUE(shared == want);
        ASSERT_EQ(held.string(), characters);
    }
}

// Replacing in UTF-8 gives the bytes of replacing in the decoded text, whether the text
// shrinks (edited in its own buffer, unless another holds it) or grows; patterns and templates
// it cannot take leave the text alone.
TEST(RegexFindReplaceHandler, ReplacingInUtf8GivesTheBytesOfReplacingTheText)
{
    const QStringList alphabet { "a", "\u00e9", " ", "\u00a0", "\U0001F600", "\t", "xyz" };
    const QStringList patterns { "a", "\\x{e9}+", " {2,}", "\\x{a0}", "\\t{1,2}" };
    const QStringList templates { "", "-", "\u2014\u2014\u2014", "\u00e9" };
    std::mt19937 random(11);
    const auto pick = [&](const QStringList &list) {
        return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random)];
    };
    for (int round = 0; round < 300; ++round) {
        QString characters;
        for (int i = std::uniform_int_distribution<int>(0, 60)(random); i > 0; --i)
            characters += pick(alphabet);
        const QString regex = pick(patterns);
        const QString replace = pick(templates);
        SCOPED_TRACE(
            characters.toStdString() + " / " + regex.toStdString() + " / " + replace.toStdString());
        // The result on the decoded text is the reference; encoding it afterwards must give the
        // same bytes.
        vx::AttributedString decoded(characters);
        RegexFindReplaceHandler(regex, replace, false, 0).replaceAll(decoded);

        QByteArray bytes = characters.toUtf8();
        // The copy shares its buffer with `bytes` until one of them is written to, so the
        // replacing must leave that buffer alone.
        const QByteArray held = bytes;
        RegexFindReplaceHandler handler(regex, replace, false, 0);
        const std::optional<qsizetype> count = handler.replaceAllUtf8(bytes);
        // An empty result means the pattern or template was refused. A text without matches still
        // gives a count, namely zero.
        ASSERT_TRUE(count);
        EXPECT_EQ(bytes, decoded.string().toUtf8());
        EXPECT_EQ(*count, handler.replacedCount());
        EXPECT_EQ(held, characters.toUtf8());
    }
    // The first two patterns and "(a)" are not runs of one given character; "$0" and "\\t" are
    // templates that would need expanding.
    const std::pair<const char *, const char *> refused[]
        = { { "a+?", "" }, { "[ab]", "" }, { "a", "$0" }, { "a", "\\t" }, { "(a)", "" } };
    for (const auto &[regex, replace] : refused) {
        QByteArray bytes("a b a");
        EXPECT_FALSE(
            RegexFindReplaceHandler(QString::fromUtf8(regex), QString::fromUtf8(replace), false, 0)
                .replaceAllUtf8(bytes))
            << regex << " / " << replace;
        // A refusal must come before any edit, so the bytes are still the ones passed in.
        EXPECT_EQ(bytes, "a b a");
    }
}

TEST(RepeatingFindReplaceHandler, ReplacesRunsOfOneCharacter)
{
    struct Case {
        const char *why;
        QString text, find;
        qint64 count;
        QString want;
    };
    // Each run that is long enough becomes one replacement, whatever its length: with a count of 2
    // the single tab stays, and the runs of two and three become one underscore each. The emoji
    // takes two UTF-16 units but counts as one character, so a single one is not a run of two.
    const Case cases[] = {
        { "an escaped tab, two or more", "a\tb\t\tc\t\t\td", "\\t", 2, "a\tb_c_d" },
        { "only the first character counts", "xx xxx xxxx", "xyz", 3, "xx _ _" },
        { "case is not ignored", "XXX xxx", "x", 3, "XXX _" },
        { "a character outside the BMP", "\U0001F600 \U0001F600\U0001F600", "\U0001F600", 2,
            "\U0001F600 _" },
        { "an empty find text finds nothing", "aaa", "", 2, "aaa" },
    };
    for (const Case &c : cases) {
        RepeatingFindReplaceHandler handler(c.find, "_", c.count);
        vx::AttributedString text(c.text);
        handler.replaceAll(text);
        EXPECT_EQ(text.string(), c.want) << c.why;
    }
    // The character is written as its hexadecimal code, 78 for x and 9 for a tab, so one with a
    // special meaning in patterns would still be taken literally. The count becomes the lower
    // bound, with no upper one.
    EXPECT_EQ(RepeatingFindReplaceHandler("x", "", 3).regexFindString(), "\\x{78}{3,}");
    EXPECT_EQ(RepeatingFindReplaceHandler("\\t", "", 2).regexFindString(), "\\x{9}{2,}");
    EXPECT_EQ(RepeatingFindReplaceHandler("", "", 2).regexFindString(), "");
}

} // namespace regexfindreplacehandler_cases
