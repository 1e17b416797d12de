/*
 * Checks the special built-in cleaners: quoting, entity, hex and HTML conversions, removal of
 * styles, line spacing, line endings and blocks between marker lines. Cleaners with a token mostly
 * go through ActionEngine::doAction, and a parameterized catalogue covers those that are judged by
 * their text alone. Others are made by type with SpecialAction::actionOfType, or call
 * SpecialAction::actionMixIn with a callback. Where attributes matter, the input is styled and
 * whole attributed strings are compared. Log captures are set up before an action runs, so that
 * its messages, or their absence, can be checked after it.
 */
#include "engine_test_support.h"

#include "common/foundation/textchecker.h"
#include "platform/core/attributes.h"
#include "platform/core/bundle.h"
#include "platform/core/color.h"
#include "platform/core/log.h"
#include "src/engine/builtins/miscellaneousaction.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/server/enginefunctions.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace std::literals;

namespace
{

// The views do not own their text, so rows must be built from string literals, which outlive the
// tests. The name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
struct SpecialCase {
    const char *name;
    const char *token;
    std::u16string_view input;
    std::u16string_view expected;
};

class SpecialBuiltIns : public ::testing::TestWithParam<SpecialCase>
{
};

// A failing row is reported under its own name, since each row runs as a separate test.
TEST_P(SpecialBuiltIns, RunThroughTheDispatcher)
{
    const SpecialCase &c = GetParam();
    expectBuiltInResult(c.token, c.input, c.expected);
}

// Several rows fix what stays untouched: "=G1" and "=4" are not pairs of hex digits, and "&amp"
// without its semicolon is no entity. The numeric rows count characters and not UTF-16 units, so
// U+1F600, stored as two units, gives the single entity 128512. An unpaired surrogate is written
// as its own unit, 0xD83D being 55357. Forwarding marks go from the start of a line, so "four >
// five" keeps its sign.
INSTANTIATE_TEST_SUITE_P(Catalogue, SpecialBuiltIns,
    ::testing::Values(
        SpecialCase { "ForwardingCharsGoFromEveryLine", "#REMOVE_FORWARDING_CHARS",
            u"> > one\n\t>two\n\u00A0>three\nfour > five"sv, u"one\ntwo\nthree\nfour > five"sv },
        SpecialCase {
            "StripQuotingRunsTheSame", "#STRIP_QUOTING_CHARS", u">> a\n> b"sv, u"a\nb"sv },
        SpecialCase { "ForwardedLinesGoWithTheirBreaks", "#REMOVE_FORWARDED_TEXT",
            u"keep\n> gone\n\tgone too\n kept last\nend"sv, u"keep\nend"sv },
        SpecialCase {
            "MimeHexPairs", "#CONVERT_MIME", u"caf=E9 50%41 =G1 =4"sv, u"caf\u00E9 50A =G1 =4"sv },
        SpecialCase { "HtmlTextWithoutStylesScriptsTagsAndEntities", "#EXTRACT_TEXT_FROM_HTML",
            u"<html><STYLE type=\"x\">p {}\n</style><script>\nalert('<b>')</script>"
            u"<p title='a>b'>Tom &amp;  Jerry</p>\n\n\n\n<b>bold</b>\t</html>"sv,
            u"Tom & Jerry\n\nbold"sv },
        SpecialCase { "NetText", "#NETTEXT", u"\u201CHi\u201D \u00ABit\u2019s\u00BB"sv,
            u"\"Hi\" <<it's>>"sv },
        SpecialCase { "HiAsciiGoes", "#REMOVE_HIASCII", u"caf\u00E9 \U0001F600ok\u007F"sv,
            u"caf ok\u007F"sv },
        SpecialCase { "EntitiesToText", "#HTML_ENTITY_TO_TEXT",
            u"&lt;a&gt; &eacute; &#233; &#xE9; &#128512;&#x1F600; &nosuch; &amp"sv,
            u"<a> \u00E9 \u00E9 \u00E9 \U0001F600\U0001F600 &nosuch; &amp"sv },
        SpecialCase { "NamedEntitiesSpareTabAndBreaks", "#TEXT_TO_NAMED_HTML_ENTITY",
            u"a\tb\nc\rd\u0001\u00E9<&>~"sv, u"a\tb\nc\rd&#1;&eacute;<&>~"sv },
        SpecialCase { "NamedEntitiesAltAlsoMarkup", "#TEXT_TO_NAMED_HTML_ENTITY_ALT",
            u"<a&b>\u00E9"sv, u"&lt;a&amp;b&gt;&eacute;"sv },
        SpecialCase { "NumericEntitiesPerCharacter", "#TEXT_TO_NUMERIC_HTML_ENTITY",
            u"\u00E9 \U0001F600<"sv, u"&#233; &#128512;<"sv },
        SpecialCase { "NamedEntitiesPerCharacter", "#TEXT_TO_NAMED_HTML_ENTITY",
            u"\u00E9\U0001F600"sv, u"&eacute;&#128512;"sv },
        SpecialCase { "AnUnpairedSurrogateStaysOneUnit", "#TEXT_TO_NUMERIC_HTML_ENTITY",
            u"\xD83Dx"sv, u"&#55357;x"sv },
        SpecialCase { "EveryCharacterNumeric", "#ALL_TEXT_TO_NUMERIC_HTML_ENTITIES",
            u"Ab\n\U0001F600"sv, u"&#65;&#98;&#10;&#128512;"sv },
        SpecialCase {
            "StringToHexLowerCase", "#STRING_TO_HEX", u"Hello\u00E9"sv, u"48656c6c6fc3a9"sv },
        SpecialCase {
            "HexToStringIgnoresWhiteSpace", "#HEX_TO_STRING", u"48 65 6C\n6C\t6F"sv, u"Hello"sv },
        SpecialCase { "HexOfNothing", "#HEX_TO_STRING", u" \n"sv, u""sv },
        SpecialCase { "MarkdownBlocksOnly", "#MIXED_MARKDOWN",
            u"Intro *a*\n <Markdown> \n*hi*\n</markdown>\nEnd"sv,
            u"Intro *a*\n<p><em>hi</em></p>\nEnd"sv },
        SpecialCase { "NoHyperlinksLeftInTheString", "#REMOVE_HYPERLINKING_FROM_TEXT",
            u"see www.example.com"sv, u"see www.example.com"sv }),
    [](const auto &info) { return std::string(info.param.name); });

// Text that is not hexadecimal UTF-8 is kept rather than replaced by nothing.
TEST(SpecialActions, HexThatDoesNotDecodeLeavesTheText)
{
    // Each input fails in its own way: "4 8 6" leaves three digits once the blanks are ignored,
    // "zz" has no hex digits, and "ff fe" is proper hex whose bytes are not UTF-8. All three must
    // keep text and style and log exactly one line.
    for (const QString &input :
        { QStringLiteral("4 8 6"), QStringLiteral("zz"), QStringLiteral("ff fe") }) {
        vx::AttributedString text(input, underlineStyle);
        vx::LogCapture log;
        ActionEngine::doAction("#HEX_TO_STRING", text);
        EXPECT_EQ(text, vx::AttributedString(input, underlineStyle)) << input.toStdString();
        EXPECT_EQ(log.lines().size(), 1);
    }
}

// These numbers must pass silently, unlike the retired type below, which leaves the text too but
// logs a message. The underline is compared as well, so a text replaced by an unstyled copy of
// itself would fail.
TEST(SpecialActions, TypesWithoutAnOperationDoNothing)
{
    for (int type : { -1, 0, 12, 37 }) {
        vx::AttributedString text(QStringLiteral("text"), underlineStyle);
        vx::LogCapture log;
        SpecialAction::actionOfType(SpecialAction::Type(type))->performAction(text);
        EXPECT_EQ(text, vx::AttributedString(QStringLiteral("text"), underlineStyle)) << type;
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

// Clearing must leave an empty string and not a styled remainder, so the input is underlined.
TEST(SpecialActions, WholeTextOperations)
{
    vx::AttributedString text(QStringLiteral("gone"), underlineStyle);
    SpecialAction::actionOfType(SpecialAction::Type::ClearText)->performAction(text);
    EXPECT_TRUE(text.isEmpty());

    vx::AttributedString retired(QStringLiteral("kept"));
    vx::LogCapture log;
    SpecialAction::actionOfType(SpecialAction::Type::Retired)->performAction(retired);
    EXPECT_EQ(retired.string(), "kept");
    EXPECT_EQ(log.lines(), QStringList({ "This action is no longer supported" }));

    // The version replaces the whole text, also an empty one.
    for (const QString &input : { QStringLiteral("old text"), QString() }) {
        vx::AttributedString version(input);
        ActionEngine::doAction("#GET_VERSION_STRING", version);
        EXPECT_EQ(version.string(), vx::Bundle::main().shortVersion());
    }
}

// The second run has no attributes, so the test also shows that removal adds none where there was
// nothing to remove.
TEST(SpecialActions, StyleRemoval)
{
    // Both colours are set together, so a cleaner that removes one can be seen to spare the other.
    const QVariantMap colours { { vx::ForegroundColorAttributeName,
                                    QVariant::fromValue(vx::Color::black()) },
        { vx::BackgroundColorAttributeName, QVariant::fromValue(vx::Color::white()) } };
    QVariantMap everything = colours;
    everything.insert(underlineStyle);
    everything.insert(linkStyle);
    const vx::AttributedString styled = textOfRuns({ { "a", everything }, { "b", {} } });

    struct {
        const char *token;
        QStringList removed;
    } const cases[] = {
        { "#REMOVE_STYLE_FROM_TEXT", everything.keys() },
        { "#MAKE_PLAIN_TEXT", everything.keys() },
        { "#REMOVE_FORECOLOR_FROM_TEXT", { "NSColor" } },
        { "#REMOVE_BACKCOLOR_FROM_TEXT", { "NSBackgroundColor" } },
        { "#REMOVE_HYPERLINKING_FROM_TEXT", { "NSLink" } },
    };
    for (const auto &c : cases) {
        vx::AttributedString text = styled;
        ActionEngine::doAction(c.token, text);
        // The expected run is everything except the listed keys, so an attribute lost beyond them
        // fails as surely as one left behind.
        QVariantMap left = everything;
        for (const QString &key : c.removed)
            left.remove(key);
        EXPECT_EQ(text, textOfRuns({ { "a", left }, { "b", {} } })) << c.token;
    }
}

// A styled paragraph without a paragraph style has the default one, and is spaced from it;
// plain text has no paragraphs to space.
TEST(SpecialActions, LineSpacingChangesOnlyParagraphStyles)
{
    // These fields are given values that differ from the ones a cleaner might reset them to, so
    // the tests can see which of them it keeps.
    vx::ParagraphStyle spaced;
    spaced.lineSpacing = 4;
    spaced.minimumLineHeight = 20;
    spaced.paragraphSpacing = 6;
    spaced.paragraphSpacingBefore = 3;
    spaced.alignment = vx::TextAlignment::Center;
    const QVariantMap paragraph { { vx::ParagraphStyleAttributeName,
        QVariant::fromValue(spaced) } };
    // "styled\n" is seven characters long, so index 7 is the first character of the run that has
    // no paragraph style.
    const vx::AttributedString original
        = textOfRuns({ { "styled\n", paragraph }, { "plain\n", underlineStyle } });

    // Returns the paragraph styles of the first and second run after the cleaner, and on the way
    // checks what must hold for every token: the characters are the same, and a text without any
    // attributes does not gain a paragraph style.
    const auto stylesAfter = [&](const char *token) {
        vx::AttributedString text = original;
        ActionEngine::doAction(token, text);
        EXPECT_EQ(text.string(), original.string()) << token;
        QVariantMap second = text.attributesAt(7);
        const auto style = [](const QVariant &value) { return value.value<vx::ParagraphStyle>(); };
        // Taking the style out of the map leaves the other attributes, which must then be exactly
        // the underline the run began with.
        const vx::ParagraphStyle secondStyle = style(second.take(vx::ParagraphStyleAttributeName));
        EXPECT_EQ(second, underlineStyle) << token;
        vx::AttributedString plain(original.string());
        ActionEngine::doAction(token, plain);
        EXPECT_EQ(plain, vx::AttributedString(original.string())) << token;
        return std::pair { style(text.attributeAt(vx::ParagraphStyleAttributeName, 0)),
            secondStyle };
    };
    // These cleaners set the line height multiple and nothing else: the first run keeps its
    // spacing, minimum height and alignment, and the second starts from a default style.
    for (const auto &[token, multiple] : { std::pair { "#LINESPACE_10", 1.0 },
             std::pair { "#LINESPACE_15", 1.5 }, std::pair { "#LINESPACE_20", 2.0 } }) {
        vx::ParagraphStyle expected = spaced;
        expected.lineHeightMultiple = multiple;
        vx::ParagraphStyle fromDefault;
        fromDefault.lineHeightMultiple = multiple;
        EXPECT_EQ(stylesAfter(token), std::pair(expected, fromDefault)) << token;
    }
    // Single spacing goes further than a multiple of 1.0. Line spacing, minimum height and the
    // space around paragraphs return to their defaults, and the centred alignment is what remains
    // of the first style.
    vx::ParagraphStyle single;
    single.alignment = vx::TextAlignment::Center;
    single.lineHeightMultiple = 1.0;
    vx::ParagraphStyle singleFromDefault;
    singleFromDefault.lineHeightMultiple = 1.0;
    EXPECT_EQ(stylesAfter("#PARAGRAPH_SINGLESPACE"), std::pair(single, singleFromDefault));
}

// The step only chooses the line break the end of the run writes.
TEST(SpecialActions, LineEndingsApplyAtTheEndOfTheRun)
{
    // The cleaners run through ApplyCleanerToText here, because the chosen break is written when
    // the run ends and the step alone would not show it. The input uses CRLF, so the CR and LF
    // rows have to change both breaks.
    const struct {
        const char *token;
        const char *expected;
    } cases[] = {
        { "#LINE_ENDING_CRLF", "a\r\nb\r\n" },
        { "#LINE_ENDING_CR", "a\rb\r" },
        { "#LINE_ENDING_LF", "a\nb\n" },
    };
    for (const auto &c : cases) {
        vx::AttributedString text(QStringLiteral("a\r\nb\r\n"));
        ApplyCleanerToText(c.token, text);
        EXPECT_EQ(text.string(), c.expected) << c.token;
    }
}

// The expected date is made with formattedDate, so the test does not depend on how the short style
// looks in the current locale. The comma and the words around the date must stay.
TEST(SpecialActions, DatesInTheShortStyle)
{
    vx::AttributedString text(QStringLiteral("due 2014-01-05, ok"));
    SpecialAction::actionOfType(SpecialAction::Type::Tester)->performAction(text);
    EXPECT_EQ(text.string(),
        QStringLiteral("due %1, ok").arg(formattedDate(QDate(2014, 1, 5), DateStyle::Short)));
}

// The script is not run and its marker lines remain. The underline remains too, so this action
// does not set the text anew as actionMixIn does.
TEST(SpecialActions, AppleScriptBlocksAreLeftAlone)
{
    const QString source = QStringLiteral("<applescript>\nbeep\n</applescript>");
    vx::AttributedString text(source, underlineStyle);
    vx::LogCapture log;
    SpecialAction::actionOfType(SpecialAction::Type::MixedAppleScript)->performAction(text);
    EXPECT_EQ(text, vx::AttributedString(source, underlineStyle));
    EXPECT_EQ(log.lines(), QStringList({ "AppleScript is not available on this system" }));
}

// Upper case shows that the block went through the callback, and the brackets show exactly which
// characters were handed to it.
QString bracketed(const QString &block)
{
    return QStringLiteral("[") + block.toUpper() + QStringLiteral("]");
}

// Marker lines match in any case and with blanks around them, but not inside a longer line. The
// block is passed without the breaks next to its markers, and the break after the end marker stays
// in the text: "a", marker, "b", "c", marker, "d" gives "a\n[B\nC]\nd". An empty block still
// reaches the callback. Without a start followed by an end, the characters stay as they are.
TEST(MixedInBlocks, BlocksBetweenMarkerLinesGoThroughTheCallback)
{
    const struct {
        const char *name;
        const char *input;
        const char *expected;
    } cases[] = {
        { "one block", "a\n <MARKDOWN>\t\nb\nc\n</markdown>\nd", "a\n[B\nC]\nd" },
        { "two blocks", "<markdown>\nx\n</markdown>\n<markdown>\ny\n</markdown>", "[X]\n[Y]" },
        { "empty block", "<markdown>\n</markdown>", "[]" },
        { "no end", "a\n<markdown>\nb", "a\n<markdown>\nb" },
        { "end before start", "</markdown>\n<markdown>\nb", "</markdown>\n<markdown>\nb" },
        // The later start marker opens the block; the earlier one stays as text.
        { "two starts", "<markdown>\na\n<markdown>\nb\n</markdown>", "<markdown>\na\n[B]" },
        { "marker inside a line", "x <markdown>\ny\n</markdown>", "x <markdown>\ny\n</markdown>" },
    };
    for (const auto &c : cases) {
        vx::AttributedString text(QString::fromUtf8(c.input), underlineStyle);
        SpecialAction::actionMixIn(
            text, QStringLiteral("<markdown>"), QStringLiteral("</markdown>"), bracketed);
        EXPECT_EQ(text.string(), c.expected) << c.name;
        // The whole text is set anew, blocks or not.
        const vx::Attributes attributes = text.attributesAt(0);
        // The input is underlined, so a missing underline proves the replacement. The new text
        // gets a fixed-pitch font of 12 points in black, also in rows where no block was found.
        EXPECT_FALSE(attributes.contains(vx::UnderlineStyleAttributeName)) << c.name;
        EXPECT_TRUE(attributes.value(vx::FontAttributeName).value<vx::Font>().fixedPitch) << c.name;
        EXPECT_EQ(attributes.value(vx::FontAttributeName).value<vx::Font>().pointSize, 12.0);
        EXPECT_EQ(attributes.value(vx::ForegroundColorAttributeName).value<vx::Color>(),
            vx::Color::black());
    }
}

// The callback returns its block inside new markers, so the result equals the input and holds a
// complete block again. Searching replaced text once more would find that block without end; the
// search has to move on past what it put in.
TEST(MixedInBlocks, ACallbackThatBringsMarkersBackStillEnds)
{
    vx::AttributedString text(QStringLiteral("<m>\nx\n</m>"));
    SpecialAction::actionMixIn(
        text, QStringLiteral("<m>"), QStringLiteral("</m>"), [](const QString &block) {
            return QStringLiteral("<m>\n") + block + QStringLiteral("\n</m>");
        });
    EXPECT_EQ(text.string(), "<m>\nx\n</m>");
}

// The start and the end are checked apart, which leaves the white space after the paragraph open.
// Neither marker may remain.
TEST(MixedInBlocks, MarkdownBlocksBecomeHTML)
{
    vx::AttributedString text(QStringLiteral("Intro\n<markdown>\n*hi*\n</markdown>\nEnd"));
    SpecialAction::actionOfType(SpecialAction::Type::MixedMarkdown)->performAction(text);
    EXPECT_TRUE(text.string().startsWith("Intro\n<p><em>hi</em></p>"))
        << text.string().toStdString();
    EXPECT_TRUE(text.string().endsWith("\nEnd"));
    EXPECT_FALSE(text.string().contains("markdown"));
}

// Making plain text keeps a table's rows and a list's items as lines a reader understands.
TEST(SpecialActions, MakePlainTextLaysOutTablesAndLists)
{
    // Each call makes one paragraph, and the line feed is part of the styled string, so the break
    // carries the paragraph style as well.
    const auto styled = [](const char *string, const vx::ParagraphStyle &style) {
        return vx::AttributedString(QString::fromUtf8(string),
            { { vx::ParagraphStyleAttributeName, QVariant::fromValue(style) } });
    };
    // The two cells differ in the last number of their text block only, which puts them on one
    // line with a tab between them. The items share one list, so the numbering goes on from 1 to
    // 2, and the marker format "{decimal}." becomes "1." and "2." in the text.
    vx::ParagraphStyle left, right, item;
    left.textBlocks = { { 1, 0, 0 } };
    right.textBlocks = { { 1, 0, 1 } };
    item.textLists = { { 2, QStringLiteral("{decimal}."), 1 } };
    vx::AttributedString text;
    text.append(styled("name\n", left));
    text.append(styled("value\n", right));
    text.append(styled("first\n", item));
    text.append(styled("second\n", item));
    ActionEngine::doAction("#MAKE_PLAIN_TEXT", text);
    // The expected string has no attributes, so this also checks that the table and list styles
    // are gone once they have been turned into characters.
    EXPECT_EQ(text, vx::AttributedString(QStringLiteral("name\tvalue\n1. first\n2. second\n")));
}

} // namespace
