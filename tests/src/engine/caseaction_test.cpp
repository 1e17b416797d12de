/*
 * Runs the engine's case conversions over rich text and compares both the characters and the
 * attribute runs that come out. The table of tokens goes through ActionEngine::doAction, while the
 * single tests call CaseAction directly. Plain text is held against ICU's own conversion of the
 * whole string, over random mixtures of awkward pieces. One test changes ICU's default locale,
 * which the whole process shares, and puts it back before it checks its results.
 */
#include "engine_test_support.h"

#include "src/engine/builtins/caseaction.h"
#include "src/engine/core/actionengine.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <string>

namespace
{

// The expected value is a list of runs, so a row fails when a style boundary lands in the wrong
// place even if the joined text is right.
struct CaseCase {
    const char *token;
    QList<StyledRun> input;
    QList<StyledRun> expected;
};

class CaseConversions : public ::testing::TestWithParam<CaseCase>
{
};

// Every conversion keeps each run where its characters went, also when the text grows.
TEST_P(CaseConversions, KeepAttributeRuns)
{
    const CaseCase &c = GetParam();
    vx::AttributedString text = textOfRuns(c.input);
    ActionEngine::doAction(QString::fromLatin1(c.token), text);
    EXPECT_EQ(runsOf(text), c.expected);
}

// In the first row "straße " grows from 7 characters to 8, so the boundary before the next run
// must move along with it. Two rows split a word between runs: "wo" and "RLD" give "Wo" and "rld",
// since the word began in the earlier run, and "i" and "phone" are recognised together as one
// name. "iphoneX" stays, because the name is only part of a longer word.
INSTANTIATE_TEST_SUITE_P(Tokens, CaseConversions,
    ::testing::Values(
        CaseCase { "#CONVERT_TO_UPPERCASE", { { "straße ", underlineStyle }, { "und gruß", {} } },
            { { "STRASSE ", underlineStyle }, { "UND GRUSS", {} } } },
        // The final sigma depends on the letters before it, in another run.
        CaseCase { "#CONVERT_TO_LOWERCASE", { { "ÄRGER ΟΔΟ", underlineStyle }, { "Σ", linkStyle } },
            { { "ärger οδο", underlineStyle }, { "ς", linkStyle } } },
        CaseCase { "#CAPITALIZE_WORDS", { { "hELLO wo", underlineStyle }, { "RLD don't", {} } },
            { { "Hello Wo", underlineStyle }, { "rld Don't", {} } } },
        CaseCase { "#CAPITALIZE_SENTENCES",
            { { "hELLO wORLD. ", underlineStyle }, { "tHIS is A TEST", {} } },
            { { "Hello world. ", underlineStyle }, { "This is a test", {} } } },
        CaseCase { "#CAPITALIZE_SENTENCES_ALT",
            { { "hELLO wORLD. ", underlineStyle }, { "tHIS is A TEST", {} } },
            { { "HELLO wORLD. ", underlineStyle }, { "THIS is A TEST", {} } } },
        CaseCase { "#CAPITALIZE_COMMON_TECH_NAMES",
            { { "my i", underlineStyle }, { "phone and IPHONE 3gs, iphoneX", linkStyle } },
            { { "my i", underlineStyle }, { "Phone and iPhone 3GS, iphoneX", linkStyle } } }));

TEST(CaseAction, SharpSUpperCasedTwiceAsLongStillConvertsEveryLaterRun)
{
    // The text grows from 5 characters to 8: "a" moves from offset 2 to 4, the single "ß" from 3
    // to 5 and "b" from 4 to 7. Offsets taken from the input would style or convert the wrong
    // characters from the second run on.
    vx::AttributedString text = textOfRuns(
        { { "ßß", underlineStyle }, { "a", {} }, { "ß", linkStyle }, { "b", underlineStyle } });
    CaseAction::actionWithUppercase()->performAction(text);
    EXPECT_EQ(runsOf(text),
        QList<StyledRun>({ { "SSSS", underlineStyle }, { "A", {} }, { "SS", linkStyle },
            { "B", underlineStyle } }));
}

// The Alt conversion raises the first letter of a sentence and lowers nothing, so the rest of each
// result is the input as it stood. The start of the text counts as a sentence start too.
TEST(CaseAction, SentenceStartsFollowOnlySentencePunctuation)
{
    const struct {
        const char *input;
        const char *expected;
    } cases[] = {
        { "one. two! three? four", "One. Two! Three? Four" },
        // "|" is no sentence mark, and a mark needs white space after it.
        { "a | b |c", "A | b |c" },
        { "e.g.no space", "E.g.no space" },
        { "first.\n\nsecond line", "First.\n\nSecond line" },
        { "", "" },
    };
    for (const auto &c : cases) {
        vx::AttributedString text(QString::fromUtf8(c.input));
        CaseAction::actionWithCapitalizedSentencesAlt()->performAction(text);
        EXPECT_EQ(text.string(), QString::fromUtf8(c.expected)) << c.input;
    }
}

TEST(CaseAction, ConversionsIgnoreTheUsersLanguage)
{
    // Under Turkish rules "i" would become a dotted capital and "I" a dotless small letter.
    UErrorCode status = U_ZERO_ERROR;
    // The default locale belongs to the process, so its name is kept here to be put back for the
    // tests that run later.
    const std::string previous = uloc_getDefault();
    uloc_setDefault("tr_TR", &status);
    vx::AttributedString text("istanbul IRMAK");
    CaseAction::actionWithUppercase()->performAction(text);
    const QString upper = text.string();
    // Lowering works on the upper-cased text, whose two capital "I" letters are the ones Turkish
    // rules would turn dotless.
    CaseAction::actionWithLowercase()->performAction(text);
    const QString lower = text.string();
    // Both results are already held in strings, so the locale can be restored before anything is
    // compared.
    uloc_setDefault(previous.c_str(), &status);
    EXPECT_EQ(upper, "ISTANBUL IRMAK");
    EXPECT_EQ(lower, "istanbul irmak");
}

TEST(CaseAction, AnUnknownTypeAndAnEmptyTextChangeNothing)
{
    vx::AttributedString text("MiXeD");
    // A number that matches no conversion has to leave the text alone, whether it comes through an
    // object, as here, or goes straight to performConversion, as below.
    CaseAction(42).performAction(text);
    EXPECT_EQ(text.string(), "MiXeD");
    CaseAction::performConversion(text, 3);
    EXPECT_EQ(text.string(), "MiXeD");

    vx::AttributedString empty;
    for (qint64 type = 0; type <= 5; ++type) {
        CaseAction(type).performAction(empty);
        EXPECT_TRUE(empty.isEmpty());
    }
}

// A plain text is converted without ICU's map of edits, ASCII apart from the rest; it must come
// out as ICU converts the whole text, where a character's case depends on its neighbours too.
TEST(CaseAction, PlainTextConvertsAsIcuConvertsTheWholeText)
{
    // The pieces are meant to affect each other where they meet. A capital sigma lowers
    // differently at the end of a word than before a letter, and the two lone surrogates form the
    // valid pair U+10400 when the first is followed by the second. The null character shows
    // whether lengths are honoured instead of a terminator.
    const QStringList pieces { QStringLiteral("The quick brown fox jumps over the lazy dog, "),
        QStringLiteral("straße"), QStringLiteral("STRASSE"), QStringLiteral("ﬁne ﬄ"),
        QStringLiteral("İı"), QStringLiteral("i\u0307"), QStringLiteral("ΟΔΟΣ"),
        QStringLiteral("Σ"), QStringLiteral("σ"), QStringLiteral("ς"), QStringLiteral("ΑΣ "),
        QStringLiteral("Σa"), QStringLiteral("ŉ"), QStringLiteral("ΐ"), QStringLiteral("ᾳ"),
        QStringLiteral("𐐀𐐨"), QString(QChar(0xD801)), QString(QChar(0xDC00)),
        QStringLiteral("\t\n"), QString(QChar(0)), QStringLiteral("\u007f\u0080"),
        QStringLiteral("ÀÉÎõü"),
        QStringLiteral("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz [`@{]"),
        QStringLiteral("ǅǈ"), QStringLiteral("\u0345") };
    const auto icuWhole = [](const QString &text, bool upper) {
        // One UTF-16 unit can become three when upper-cased, as "ΐ" does, hence the factor; the
        // extra unit leaves room for ICU's terminating null.
        QString out(text.size() * 3 + 1, Qt::Uninitialized);
        UErrorCode status = U_ZERO_ERROR;
        const auto *src = reinterpret_cast<const UChar *>(text.utf16());
        auto *dst = reinterpret_cast<UChar *>(out.data());
        // The empty locale name asks ICU for its root rules, where a null pointer would take the
        // process default.
        const int32_t length = upper
            ? u_strToUpper(dst, int32_t(out.size()), src, int32_t(text.size()), "", &status)
            : u_strToLower(dst, int32_t(out.size()), src, int32_t(text.size()), "", &status);
        out.truncate(U_SUCCESS(status) ? length : 0);
        return out;
    };
    // The fixed seed gives the same 200 texts on every run, so a failure can be repeated.
    QRandomGenerator random(68);
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        // Without a capital sigma too, so that lowering takes the stretch by stretch path.
        for (const QString &source : { text, QString(text).remove(QChar(0x03A3)) }) {
            for (const bool upper : { true, false }) {
                vx::AttributedString converted(source, underlineStyle);
                CaseAction::performConversion(
                    converted, upper ? CaseAction::Uppercase : CaseAction::Lowercase);
                ASSERT_EQ(converted.string(), icuWhole(source, upper)) << source.toStdString();
                // This has to stop the test on failure, because the next line reads the first run.
                ASSERT_EQ(runsOf(converted).size(), 1);
                EXPECT_EQ(runsOf(converted).first().second, underlineStyle);
            }
        }
    }
}

// A text the conversion leaves as it was is not rebuilt, so callers see it unchanged.
TEST(CaseAction, AnUnchangedTextKeepsItsRevision)
{
    // The second text covers letters outside Latin-1; "ẞ" is already a capital and must not be
    // turned into "SS".
    for (const char *input : { "ALREADY UPPER, 123 ÄÖ", "ΣΑΣ ẞ" }) {
        vx::AttributedString text(QString::fromUtf8(input));
        const quint64 revision = text.revision();
        CaseAction::actionWithUppercase()->performAction(text);
        EXPECT_EQ(text.revision(), revision) << input;
    }
}

} // namespace
