// Every built-in cleaner of the registry, run by its token on a small text, against the result
// its definition gives. The table runs in the GUI test program because the HTML import of
// "#HTML_TEXT_TO_RTF" needs the GUI text system.
#include "../engine_test_support.h"

#include "model/appservices.h"
#include "platform/core/attributes.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/server/enginefunctions.h"

#include <QLocale>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace
{

using Runs = QList<StyledRun>;

// Makes an attribute map with a single entry. Runs that carry more than one attribute are put
// together from such maps with merged().
QVariantMap with(const char *key, const QVariant &value)
{
    return { { QString::fromLatin1(key), value } };
}

// The whole style is stored as one value under one key, so a style with several fields set is
// still a single attribute of the run.
QVariantMap paragraph(vx::ParagraphStyle style)
{
    return with(vx::ParagraphStyleAttributeName, QVariant::fromValue(style));
}

// Fields not set here keep the defaults of ParagraphStyle. The single-space row goes from
// spaced(2, 12) to spaced(1), which asks for the paragraph spacing to return to 0 as well as for
// the line height to become 1.
vx::ParagraphStyle spaced(double multiple, double spacing = 0)
{
    vx::ParagraphStyle style;
    style.lineHeightMultiple = multiple;
    style.paragraphSpacing = spacing;
    return style;
}

// Sets the alignment alone and leaves the other fields at their defaults. The align-left row
// starts from a centred style, so its input and its result differ.
vx::ParagraphStyle aligned(vx::TextAlignment alignment)
{
    vx::ParagraphStyle style;
    style.alignment = alignment;
    return style;
}

// This map and the two after it must stay above the table of cases: objects of one source file are
// initialised in the order they are defined, and the table copies these maps while it is built.
const QVariantMap red = with(
    vx::ForegroundColorAttributeName, QVariant::fromValue(vx::Color::calibratedRgb(1, 0, 0)));
const QVariantMap yellowBack = with(
    vx::BackgroundColorAttributeName, QVariant::fromValue(vx::Color::calibratedRgb(1, 1, 0)));
// The value is a QUrl and not a string, and it spells the address just as the "#URL_MAKECLICKABLE"
// row has it in its text, because that row expects this same map on the linked run.
const QVariantMap linked = with(vx::LinkAttributeName, QUrl("https://example.org"));

// Where both maps hold a key, the value of b wins. The first map is taken by value, so the shared
// constants are not changed. merged(red, yellowBack) has two entries, and removing the text colour
// from it must leave exactly yellowBack.
QVariantMap merged(QVariantMap a, const QVariantMap &b)
{
    a.insert(b);
    return a;
}

// One row of the table. The last two members have defaults, so most rows stop after the expected
// text; a row that gives a skip reason has to fill the place of the runs with std::nullopt first.
struct CatalogueCase {
    // Read as UTF-8 when the row runs, and also the source of the row's test name.
    const char *token;
    Runs input;
    // Compared in every row that is not skipped, also when runs are given.
    QString expected;
    // The attribute runs of the result, when the cleaner is about attributes.
    std::optional<Runs> runs = std::nullopt;
    // Why the row cannot run here (a program it starts, an interpreter it needs).
    const char *skip = nullptr;
};

// A single run without attributes. Used as the input, it says nothing about the attributes of the
// result: these are checked only when the row also gives its expected runs, as the
// "#URL_MAKECLICKABLE" row does.
Runs plain(const QString &text)
{
    return { { text, {} } };
}

// The version "#GET_VERSION_STRING" puts in: the build's own.
QString version()
{
    // The table calls this while it is being built and not when the row runs. Reading the value
    // from the bundle keeps the row right when the version number changes.
    return vx::Bundle::main().shortVersion();
}

// Holds the surroundings that the rows depend on: the stored preferences and Qt's default locale.
// Both belong to the process and not to one row, so they are set once for the suite.
class Catalogue : public ::testing::TestWithParam<CatalogueCase>
{
protected:
    static void SetUpTestSuite()
    {
        // The wrap settings the application writes at every launch (width 70, level 1).
        VXApplicationDefaults::setupDefaultPreferences(vx::UserDefaults::standard());
        // A default-constructed QLocale takes the default in force at that moment, so it has to be
        // saved before the next line replaces it.
        previous = QLocale();
        // The date rows need US English. They expect "1/7/2014" to be read as January 7, with the
        // month first, and the names of months and days to come out in English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    static void TearDownTestSuite() { QLocale::setDefault(previous); }
    static inline QLocale previous;
};

// Each cleaner runs as every caller runs it: through the engine's text entry, which brackets
// the dispatcher with the line-format conversion (so the line-ending cleaners show).
TEST_P(Catalogue, TokenGivesItsResult)
{
    // Skipped rows leave the test before any text is built or any cleaner is run, which matters
    // for the row whose cleaner would launch another application.
    const CatalogueCase &c = GetParam();
    if (c.skip)
        GTEST_SKIP() << c.skip;
    vx::AttributedString text = textOfRuns(c.input);
    // The capture has to be in place before the cleaner runs, since the log is part of what the
    // row is judged by.
    vx::LogCapture log;
    ApplyCleanerToText(QString::fromUtf8(c.token), text);
    // Rows such as "#SPACER" and "#NOTHING" expect their input back, so the text alone could not
    // tell a cleaner that ran from a token that was not found. The log tells them apart.
    EXPECT_FALSE(log.contains("Action not defined")) << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(log.contains("recursively")) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(text.string(), c.expected);
    // Rows without expected runs make no claim about attributes. Where runs are given, the lists
    // must match in full, including where neighbouring runs were joined: "#LINESPACE_10" takes two
    // runs and expects one.
    if (c.runs) {
        EXPECT_EQ(runsOf(text), *c.runs);
    }
}

// In the wrap rows, ten times "word" with single spaces takes 49 characters and an eleventh would
// make 54, so the limit of 50 breaks after the tenth. Twelve words take 59 and fourteen take 69
// for the limits of 60 and 70, and each input leaves two words for the last line. The "#STRIP_GT_"
// rows bring a longer stretch down to one character and not to the limit: with a limit of two
// returns, two stay two but three become one.
const CatalogueCase cases[] = {
    // Standard
    { "#ZAVER", plain("> Hello  there,\n> how are you?\n"), "Hello there, how are you?\n" },
    { "#ZARUVAD", plain("> Hello  there,\n> how are you?\n"), "Hello there, how are you?\n" },
    { "#REMOVE_EXTRA_SPACES", plain("a  b \n  c\u00a0\u00a0d"), "a b\nc d" },
    { "#REMOVE_FORWARDING_CHARS", plain("> a\n>>\tb\u00a0c\n"), "a\nb c\n" },
    { "#CONVERT_MIME", plain("caf=E9 100%25 =ZZ"), "café 100% =ZZ" },
    { "#MAKE_PARAGRAPHS", plain("one\ntwo\n\nthree\n1. item\n2. item\n"),
        "one two\n\nthree\n1. item\n2. item\n" },
    { "#REMOVE_ALL_TABS", plain("a\tb\t"), "ab" },
    { "#REMOVE_CONTROL_CHARS", plain("a\u0001b|c\td\u001f\u000be"), "ab|c\tde" },
    { "#REMOVE_EXTRA_RETURNS", plain("\n\na\n\n\n\nb\n"), "a\n\nb\n" },
    // Case
    { "#CONVERT_TO_UPPERCASE", plain("straße"), "STRASSE" },
    { "#CONVERT_TO_LOWERCASE", plain("ÀB"), "àb" },
    { "#CAPITALIZE_SENTENCES", plain("hello world. this is it."), "Hello world. This is it." },
    { "#CAPITALIZE_SENTENCES_ALT", plain("hello world. this is it."), "Hello world. This is it." },
    { "#TITLE_CASE1", plain("the lord of the rings"), "The Lord of the Rings" },
    { "#CAPITALIZE_WORDS", plain("hello big world"), "Hello Big World" },
    { "#CAPITALIZE_COMMON_TECH_NAMES", plain("an iphone and an ipad by apple"),
        "an iPhone and an iPad by Apple" },
    // Standard, continued
    // Only the bullet itself: the yen sign and the Thai letter (old code-page bullets) stay.
    { "#CONVERT_BULLETS", plain("\u2022 a\n\u0e28 b\n\u00a5"), "- a\n\u0e28 b\n\u00a5" },
    { "#STRAIGHTEN_QUOTES", plain("\u201ca\u201d \u2018b\u2019 \u201ec\u201f"), "\"a\" 'b' \"c\"" },
    { "#SMARTEN_QUOTES", plain("\"a\" 'b'"), "\u201ca\u201d \u2018b\u2019" },
    { "#EXPAND_TABS", plain("a\tb"), "a    b" },
    { "#REWRAP_TEXT", plain("aaa bbb ccc"), "aaa bbb ccc" },
    { "#QUOTE_TEXT", plain("one\ntwo"), " > one two" },
    { "#WRAP_AT_50", plain(QString("word ").repeated(12).trimmed()),
        QString("word ").repeated(9) + "word\n" + "word word" },
    { "#WRAP_AT_60", plain(QString("word ").repeated(14).trimmed()),
        QString("word ").repeated(11) + "word\n" + "word word" },
    { "#WRAP_AT_70", plain(QString("word ").repeated(16).trimmed()),
        QString("word ").repeated(13) + "word\n" + "word word" },
    { "#QUOTE_L1", plain("text"), " > text" },
    { "#QUOTE_L2", plain("text"), " >> text" },
    { "#QUOTE_L3", plain("text"), " >>> text" },
    { "#QUOTE_L4", plain("text"), " >>>> text" },
    { "#QUOTE_BASED_FIRST_LINE", plain(">>  one\n> two"), " >>  one two" },
    { "#INCREASE_QUOTE_LEVEL", plain("one\ntwo"), " > one\n > two" },
    { "#NETTEXT", plain("plain"), "plain" },
    { "#REMOVE_HIASCII", plain("café ☕"), "caf " },
    { "#1CR_TO_2CR", plain("a\nb"), "a\n\nb" },
    { "#1CR_TO_SPACE", plain("a\nb"), "a b" },
    { "#STRIP_GT_1CR", plain("a\n\nb\n\n\nc"), "a\nb\nc" },
    { "#STRIP_GT_1SPACE", plain("a  b   c d"), "a b c d" },
    { "#STRIP_GT_1TAB", plain("a\t\tb\t\t\tc\td"), "a\tb\tc\td" },
    { "#STRIP_GT_2CR", plain("a\n\nb\n\n\nc"), "a\n\nb\nc" },
    { "#STRIP_GT_2SPACE", plain("a  b   c"), "a  b c" },
    { "#STRIP_GT_2TAB", plain("a\t\tb\t\t\tc"), "a\t\tb\tc" },
    { "#STRIP_GT_3CR", plain("a\n\n\nb\n\n\n\nc"), "a\n\n\nb\nc" },
    { "#STRIP_GT_3SPACE", plain("a   b    c"), "a   b c" },
    { "#STRIP_GT_3TAB", plain("a\t\t\tb\t\t\t\tc"), "a\t\t\tb\tc" },
    { "#STRIP_QUOTING_CHARS", plain("> a\n> b"), "a\nb" },
    { "#MULTIPLE_CR_TO_1CR", plain("\n\na\n\n\nb"), "a\nb" },
    { "#MULTIPLE_CR_TO_2CR", plain("\n\na\n\n\n\nb\n\nc"), "a\n\nb\n\nc" },
    { "#STRIP_NULL", plain(QString("a") + QChar(0) + "b"), "ab" },
    { "#ELLIPSIS_TO_3PERIODS", plain("wait\u2026"), "wait..." },
    { "#EM_DASH_TO_2HYPHENS", plain("a\u2014b"), "a--b" },
    { "#EN_DASH_TO_SPACE_DASH_SPACE", plain("1\u20132"), "1 - 2" },
    { "#3PERIODS_TO_ELLIPSIS", plain("wait...."), "wait\u2026." },
    { "#2HYPHENS_TO_EM_DASH", plain("a---b"), "a\u2014-b" },
    { "#SPACE_DASH_SPACE_TO_EN_DASH", plain("1 - 2"), "1\u20132" },
    { "#REMOVE_FORWARDED_TEXT", plain("keep\n> quoted\n\tindented\nend\n"), "keep\nend\n" },
    { "#GET_VERSION_STRING", plain("anything"), version() },
    { "#LINE_ENDING_LF", plain("a\r\nb\r\n"), "a\nb\n" },
    { "#LINE_ENDING_CR", plain("a\nb\n"), "a\rb\r" },
    { "#LINE_ENDING_CRLF", plain("a\rb"), "a\r\nb" },
    { "#TRIM_BEGINNING_OF_LINES", plain("  a \n b "), "a \nb " },
    { "#TRIM_END_OF_LINES", plain("  a \n b  "), "  a\n b" },
    { "#TRIM_LINES", plain("  a \n b  "), "a\nb" },
    { "#CONVERT_NON_BREAKING_SPACES", plain("a\u00a0b"), "a b" },
    { "#URL_EXTRACT_BY_REPLACING", plain("see https://example.org/x and mail"),
        "https://example.org/x\n" },
    { "#URL_EXTRACT_BY_APPENDING", plain("see https://example.org/x"),
        "see https://example.org/x\n-------\nhttps://example.org/x\n" },
    { "#REMOVE_EXTRA_SPACES_ORIG", plain("a\u00a0 b \n  c"), "a b\n c" },
    { "#MIXED_APPLESCRIPT", plain("<applescript>\nbeep\n</applescript>"), "", std::nullopt,
        "registered only with DebugShowBetaActions, and needs an AppleScript interpreter" },
    { "$$Tester$$", plain("Due 1/7/2014."), "", std::nullopt,
        "registered only with DebugShowBetaActions, which is read when the registry is made" },
    { "#NOTHING", { { "as it was\r\n", red } }, "as it was\r\n",
        Runs { { "as it was\r\n", red } } },
    // Line
    { "#LINE_SORT_ASCENDING", plain("b\na\nc"), "a\nb\nc\n" },
    { "#LINE_SORT_DESCENDING", plain("b\na\nc"), "c\nb\na\n" },
    { "#REMOVE_DUPLICATE_LINES", plain("a\nb\na\n\n\nb"), "a\nb\n\n\n" },
    // Style: the characters stay, the attributes change.
    // A run of a rich text without a paragraph style has the default one, and is changed too.
    { "#LINESPACE_10", { { "a", paragraph(spaced(2)) }, { "b", {} } }, "ab",
        Runs { { "ab", paragraph(spaced(1)) } } },
    { "#LINESPACE_15", { { "a", paragraph(spaced(0)) } }, "a",
        Runs { { "a", paragraph(spaced(1.5)) } } },
    { "#LINESPACE_20", { { "a", paragraph(spaced(0)) } }, "a",
        Runs { { "a", paragraph(spaced(2)) } } },
    { "#PARAGRAPH_SINGLESPACE", { { "a", paragraph(spaced(2, 12)) } }, "a",
        Runs { { "a", paragraph(spaced(1)) } } },
    { "#PARAGRAPH_ALIGN_LEFT", { { "a", paragraph(aligned(vx::TextAlignment::Center)) } }, "a",
        Runs { { "a", paragraph(aligned(vx::TextAlignment::Left)) } } },
    { "#PARAGRAPH_ALIGN_RIGHT", { { "a", paragraph({}) }, { "b", {} } }, "ab",
        Runs { { "ab", paragraph(aligned(vx::TextAlignment::Right)) } } },
    { "#PARAGRAPH_ALIGN_CENTER", { { "a", paragraph({}) } }, "a",
        Runs { { "a", paragraph(aligned(vx::TextAlignment::Center)) } } },
    { "#PARAGRAPH_ALIGN_FULL", { { "a", paragraph({}) } }, "a",
        Runs { { "a", paragraph(aligned(vx::TextAlignment::Justified)) } } },
    { "#REMOVE_STYLE_FROM_TEXT", { { "a", red }, { "b", linked } }, "ab", Runs { { "ab", {} } } },
    { "#MAKE_PLAIN_TEXT", { { "a", red }, { "b", linked } }, "ab", Runs { { "ab", {} } } },
    { "#REMOVE_FORECOLOR_FROM_TEXT", { { "a", merged(red, yellowBack) }, { "b", red } }, "ab",
        Runs { { "a", yellowBack }, { "b", {} } } },
    { "#REMOVE_BACKCOLOR_FROM_TEXT", { { "a", merged(red, yellowBack) }, { "b", yellowBack } },
        "ab", Runs { { "a", red }, { "b", {} } } },
    { "#REMOVE_HYPERLINKING_FROM_TEXT", { { "a", merged(red, linked) }, { "b", linked } }, "ab",
        Runs { { "a", red }, { "b", {} } } },
    { "#URL_MAKECLICKABLE", plain("see https://example.org now"), "see https://example.org now",
        Runs { { "see ", {} }, { "https://example.org", linked }, { " now", {} } } },
    // Date
    { "#NORMALIZE_DATE_SHORTFORM", plain("Due January 7, 2014."), "Due 1/7/14." },
    { "#NORMALIZE_DATE_MEDIUMFORM", plain("Due 2014-01-07."), "Due Jan 7, 2014." },
    { "#NORMALIZE_DATE_LONGFORM", plain("Due 1/7/2014."), "Due January 7, 2014." },
    { "#NORMALIZE_DATE_FULLFORM", plain("Due 1/7/2014."), "Due Tuesday, January 7, 2014." },
    // Miscellaneous
    { "#ZAVER 2", plain("> x > y\n"), "x  y\n" },
    { "#ENCRYPT_WITH_ROT13", plain("Hello, World!"), "Uryyb, Jbeyq!" },
    { "#STRING_TO_HEX", plain("Hello"), "48656c6c6f" },
    { "#HEX_TO_STRING", plain("48 65 6C\n6C 6F"), "Hello" },
    { "#REPLACE_AT_SIGN", plain("a@b"), "a(AT)b" },
    { "#LAUNCH_VERMILOX", plain("a"), "a", std::nullopt,
        "launches the Vermilox application and writes the general pasteboard" },
    { "#LABEL:Markdown Cleaners", plain("a\nb"), "a\nb" },
    // Markdown
    { "#MARKDOWN_TEXT", plain("*hi*"), "<p><em>hi</em></p>" },
    { "#MARKDOWN_TEXT_APPEND", plain("*hi*"), "*hi*\n\n<p><em>hi</em></p>" },
    { "#MARKDOWN_TEXT_PREVIEW", plain("*hi*"), "*hi*" },
    { "#MIXED_MARKDOWN", plain("a\n<markdown>\n*b*\n</markdown>\nc"), "a\n<p><em>b</em></p>\nc" },
    { "#LABEL:HTML Cleaners", plain("a"), "a" },
    // HTML-related
    { "#EXTRACT_TEXT_FROM_HTML",
        plain("<style>p { x: 1 }</style><script>go();</script><p>a &amp; b</p>"), "a & b" },
    { "#HTML_TEXT_TO_RTF", plain("<p>plain</p>"), "plain" },
    { "#HTML_ENTITY_TO_TEXT", plain("&lt;a&gt; &eacute; &#233;"), "<a> é é" },
    { "#TEXT_TO_NAMED_HTML_ENTITY", plain("é<\t"), "&eacute;<\t" },
    { "#TEXT_TO_NAMED_HTML_ENTITY_ALT", plain("é<&"), "&eacute;&lt;&amp;" },
    { "#TEXT_TO_NUMERIC_HTML_ENTITY", plain("é<"), "&#233;<" },
    { "#ALL_TEXT_TO_NUMERIC_HTML_ENTITIES", plain("a\U0001F600"), "&#97;&#128512;" },
    { "#HTML_CREATE_OL", plain("a\nb"), "<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n" },
    { "#HTML_CREATE_UL", plain("a\nb"), "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n" },
    { "#HTML_SMARTEN_QUOTES", plain("<a href=\"x\">\"hi\"</a>"),
        "<a href=\"x\">\u201chi\u201d</a>" },
    // HTML tags
    { "#HTML_TAG_BOLD", plain("x"), "<b>x</b>" },
    { "#HTML_TAG_ITALIC", plain("x"), "<i>x</i>" },
    { "#HTML_TAG_STRONG", plain("x"), "<strong>x</strong>" },
    { "#HTML_TAG_EMPHASIZED", plain("x"), "<em>x</em>" },
    { "#HTML_TAG_UNDERLINE", plain("x"), "<u>x</u>" },
    { "#HTML_TAG_PREFORMATTED", plain("x"), "<pre>x</pre>" },
    { "#HTML_TAG_BREAK", plain("x"), "<br />x" },
    { "#HTML_TAG_HORIZONTAL_RULE", plain("x"), "<hr />x" },
    { "#HTML_TAG_DIV", plain("x"), "<div>x</div>" },
    { "#HTML_TAG_PARAGRAPH", plain("x"), "<p>x</p>" },
    { "#HTML_TAG_SPAN", plain("x"), "<span>x</span>" },
    { "#HTML_TAG_BLOCKQUOTE", plain("x"), "<blockquote>x</blockquote>" },
    { "#HTML_TAG_CITE", plain("x"), "<cite>x</cite>" },
    { "#HTML_TAG_H1", plain("x"), "<h1>x</h1>" },
    { "#HTML_TAG_H2", plain("x"), "<h2>x</h2>" },
    { "#HTML_TAG_H3", plain("x"), "<h3>x</h3>" },
    { "#HTML_TAG_H4", plain("x"), "<h4>x</h4>" },
    { "#HTML_TAG_H5", plain("x"), "<h5>x</h5>" },
    { "#HTML_TAG_H6", plain("x"), "<h6>x</h6>" },
    { "#HTML_TAG_UL", plain("x"), "<ul>\nx\n</ul>" },
    { "#HTML_TAG_OL", plain("x"), "<ol>\nx\n</ol>" },
    { "#HTML_TAG_LI", plain("x"), "<li>x</li>" },
    { "#HTML_TAG_TABLE", plain("x"), "<table>\nx\n</table>" },
    { "#HTML_TAG_TABLEROW", plain("x"), "<tr>x</tr>" },
    { "#HTML_TAG_TABLECELL", plain("x"), "<td>x</td>" },
    { "#HTML_TAG_LINK", plain("x"), "<a href=\"\">x</a>" },
    { "#PLIST_TAG_ARRAY", plain("x"), "<array>\nx\n</array>" },
    { "#PLIST_TAG_DICTIONARY", plain("x"), "<dict>\nx\n</dict>" },
    { "#PLIST_TAG_KEY", plain("x"), "<key>x</key>" },
    { "#PLIST_TAG_STRING", plain("x"), "<string>x</string>" },
    { "#PLIST_TAG_INTEGER", plain("x"), "<integer>x</integer>" },
    { "#PLIST_TAG_FLOAT", plain("x"), "<float>x</float>" },
    { "#PLIST_TAG_TRUE", plain("x"), "<true/>x" },
    { "#PLIST_TAG_FALSE", plain("x"), "<false/>x" },
    // Last
    { "##TESTER", plain("a"), "a" },
    { "#SPACER", plain("a"), "a" },
    { "#LABEL:Your Custom Cleaners", plain("a"), "a" },
};

// GoogleTest finds this function through the type's namespace and uses it wherever it shows a row.
// Without it, a failure would print the raw bytes of the struct.
void PrintTo(const CatalogueCase &c, std::ostream *os)
{
    *os << c.token;
}

// Turns a token into a name GoogleTest accepts, which may hold only ASCII letters, digits and
// underscores and must be unique within the suite. "#ZAVER 2" becomes "_ZAVER_2" and stays apart
// from "_ZAVER". Two tokens that differ only in their punctuation would get the same name, so a
// new token must differ in more than that.
std::string rowName(const ::testing::TestParamInfo<CatalogueCase> &info)
{
    std::string name;
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // can hold for bytes outside ASCII.
    for (const char c : std::string(info.param.token))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The full name of a row is made of the prefix, the fixture, the test and the row name, as in
// EveryToken/Catalogue.TokenGivesItsResult/_ZAVER, which is the form to use in a test filter.
INSTANTIATE_TEST_SUITE_P(EveryToken, Catalogue, ::testing::ValuesIn(cases), rowName);

// The table holds every token the registry offers (the random order of "#LINE_RANDOMIZE" is
// checked on its own below), so a token added later cannot go untested.
TEST(CatalogueTable, CoversEveryRegisteredToken)
{
    // The list of names leaves out "##TESTER" although it is registered, so the next line adds it
    // by hand to have it checked as well.
    QStringList tokens = ActionEngine::shared().actionNameList();
    tokens.append(QStringLiteral("##TESTER"));
    QStringList tabled { QStringLiteral("#LINE_RANDOMIZE") };
    // Every row counts here, also those that are skipped when the table runs, so being listed does
    // not always mean having been run.
    for (const CatalogueCase &c : cases)
        tabled.append(QString::fromUtf8(c.token));
    // The check goes one way only. A row whose token is not registered passes here, as it must for
    // the beta actions, which are in the table but are offered only when their switch is on.
    for (const QString &token : tokens)
        EXPECT_TRUE(tabled.contains(token)) << token.toStdString();
}

// The beta actions are offered only to those who ask for them. The switch is read when the
// registry is made, so each case makes it in a process of its own.
TEST(CatalogueTableDeathTest, BetaActionsAreRegisteredOnlyWhenAsked)
{
    // In this style GoogleTest starts the test program anew for each death test. A child that was
    // merely forked would inherit a registry already made by an earlier test, and the switch would
    // then be read too late to matter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool shown : { true, false }) {
        // The block runs in the child process and reports through its exit code: 0 when the
        // presence of both tokens agrees with the switch, 1 when either does not. The preference
        // is set before the first call of ActionEngine::shared() and removed again before the
        // child ends. The empty pattern accepts whatever the child writes to its error output.
        EXPECT_EXIT(
            {
                vx::UserDefaults &defaults = vx::UserDefaults::standard();
                defaults.setBool(shown, QStringLiteral("DebugShowBetaActions"));
                const ActionEngine &engine = ActionEngine::shared();
                bool right = true;
                for (const char *token : { "#MIXED_APPLESCRIPT", "$$Tester$$" })
                    right = right
                        && (engine.actionForToken(QString::fromLatin1(token)) != nullptr) == shown;
                defaults.removeObject(QStringLiteral("DebugShowBetaActions"));
                std::_Exit(right ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << (shown ? "with" : "without") << " the switch";
    }
}

// The order of the result is left to chance, so this checks only that no line is lost, doubled or
// altered, and not that the lines have moved.
TEST(CatalogueTable, RandomizeKeepsEveryLine)
{
    vx::AttributedString text(QStringLiteral("one\ntwo\nthree\nfour"));
    ApplyCleanerToText(QStringLiteral("#LINE_RANDOMIZE"), text);
    // The cleaner ends its last line with a line feed, so four lines split into five pieces. The
    // last piece is empty and is taken off before sorting; otherwise it would sort to the front
    // and upset the comparison.
    QStringList lines = text.string().split(u'\n');
    EXPECT_EQ(lines.takeLast(), QString());
    lines.sort();
    // The expected lines stand in alphabetical order, since the result was sorted, and not in the
    // order of the input.
    EXPECT_EQ(lines, QStringList({ "four", "one", "three", "two" }));
}

} // namespace
