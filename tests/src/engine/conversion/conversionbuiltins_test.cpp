/*
 * Runs the built-in conversion actions by token through ActionEngine::doAction, which edits an
 * attributed string in place, and compares the result with exact expectations. The larger groups
 * are tables: each row goes through one parameterised body, and its name becomes part of the test
 * name. Most inputs start out in underlineStyle, so a test can tell whether an action kept,
 * replaced or dropped the styling. Two fixtures change process-wide state, the installed documents
 * services and the default QLocale, and put it back afterwards.
 */
#include "../engine_test_support.h"
#include "tests/support/nestedhtml.h"

#include "platform/core/color.h"
#include "platform/core/log.h"
#include "src/engine/conversion/rtftohtmlaction.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/documentservices.h"

#include <QLocale>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

const QString fontKey = QStringLiteral("NSFont");
const QString colorKey = QStringLiteral("NSColor");
const QString linkKey = QStringLiteral("NSLink");

// QVariant::value gives a default-constructed Font when the attribute is absent or holds another
// type, so a plain look at one field cannot tell a missing font from a default one.
vx::Font fontAt(const vx::AttributedString &text, qsizetype index)
{
    return text.attributeAt(fontKey, index).value<vx::Font>();
}

// ---- Markdown --------------------------------------------------------------------------------

struct MarkdownCase {
    // Used as the gtest parameter name, so it must be unique within the table and hold only ASCII
    // letters, digits and underscores.
    const char *name;
    const char *token;
    const char *input;
    // The whole text after the action, compared character for character, trailing newlines
    // included.
    const char *expected;
};

class MarkdownBuiltIns : public ::testing::TestWithParam<MarkdownCase>
{
};

// The result is plain source text: the user's fixed-pitch font at 12 points in black, whatever
// the styles of the Markdown it came from.
TEST_P(MarkdownBuiltIns, ConvertThroughTheDispatcher)
{
    const MarkdownCase &c = GetParam();
    vx::AttributedString text(QString::fromUtf8(c.input), underlineStyle);
    // Must exist before the action runs in order to catch what it logs; a single captured line
    // fails the row and is printed with the failure.
    vx::LogCapture log;
    ActionEngine::doAction(QString::fromLatin1(c.token), text);
    EXPECT_EQ(text.string(), QString::fromUtf8(c.expected));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    // An empty string has no characters to carry attributes, so the row with empty input would
    // fail the check for exactly one run.
    if (text.isEmpty())
        return;
    const QList<StyledRun> runs = runsOf(text);
    // Asserted rather than expected because runs[0] is read next. One run means that headings,
    // emphasis and plain words all ended up with the same attributes.
    ASSERT_EQ(runs.size(), 1);
    // A map's keys come back sorted, so NSColor stands before NSFont. The exact list also proves
    // that the input's underline is gone.
    EXPECT_EQ(runs[0].second.keys(), QStringList({ colorKey, fontKey }));
    const vx::Font font = fontAt(text, 0);
    EXPECT_TRUE(font.fixedPitch);
    EXPECT_FALSE(font.family.isEmpty());
    EXPECT_EQ(font.pointSize, 12.0);
    EXPECT_EQ(text.attributeAt(colorKey, 0).value<vx::Color>(), vx::Color::black());
}

// Rows differ in how the output ends: a lone paragraph has no final newline, while the footnote
// and table blocks end in one. In the append row the source "*a*\n- b" stays untouched, then
// "\n\n", then its HTML; the dash stays inside the paragraph because no blank line comes before
// it.
INSTANTIATE_TEST_SUITE_P(Catalogue, MarkdownBuiltIns,
    ::testing::Values(MarkdownCase { "EmptyStaysEmpty", "#MARKDOWN_TEXT", "", "" },
        MarkdownCase { "SmartPunctuationAndHeadings", "#MARKDOWN_TEXT",
            "# Title\n\nSome *text* -- \"quoted\".\n",
            "<h1 id=\"title\">Title</h1>\n\n<p>Some <em>text</em> &#8211; "
            "&#8220;quoted&#8221;.</p>" },
        MarkdownCase { "NotesAreOn", "#MARKDOWN_TEXT", "Para[^1].\n\n[^1]: Note.\n",
            "<p>Para<sup id=\"fnref:1\"><a href=\"#fn:1\" title=\"see footnote\" "
            "class=\"footnote\">1</a></sup>.</p>\n\n<div class=\"footnotes\">\n<hr />\n"
            "<ol>\n\n<li id=\"fn:1\">\n<p>Note. <a href=\"#fnref:1\" title=\"return to article\" "
            "class=\"reversefootnote\">&#8617;</a></p>\n</li>\n\n</ol>\n</div>\n" },
        // Apostrophes in two rows never pair into a quote that swallows a row.
        MarkdownCase { "TableRowsKeepTheirApostrophes", "#MARKDOWN_TEXT",
            "| a | b |\n|---|---|\n| x | the suite's files |\n| y | the cleaners' actions |\n",
            "\n\n<table>\n<colgroup>\n<col style=\"text-align:left;\"/>\n<col "
            "style=\"text-align:left;\"/>\n"
            "</colgroup>\n\n<thead>\n<tr>\n\t<th style=\"text-align:left;\">a</th>\n"
            "\t<th style=\"text-align:left;\">b</th>\n</tr>\n</thead>\n\n<tbody>\n<tr>\n"
            "\t<td style=\"text-align:left;\">x</td>\n"
            "\t<td style=\"text-align:left;\">the suite&#8217;s files</td>\n</tr>\n<tr>\n"
            "\t<td style=\"text-align:left;\">y</td>\n"
            "\t<td style=\"text-align:left;\">the cleaners&#8217; actions</td>\n</tr>\n"
            "</tbody>\n</table>\n" },
        MarkdownCase { "NonAsciiSurvives", "#MARKDOWN_TEXT", "Gr\u00fc\u00dfe \u65e5\u672c",
            "<p>Gr\u00fc\u00dfe \u65e5\u672c</p>" },
        MarkdownCase { "AppendKeepsTheSourceAboveABlankLine", "#MARKDOWN_TEXT_APPEND", "*a*\n- b",
            "*a*\n- b\n\n<p><em>a</em>\n- b</p>" }),
    [](const auto &info) { return std::string(info.param.name); });

// Stands in for the documents window: records what it was asked to show.
class RecordingDocumentServices : public VXDocumentServices
{
public:
    // Appends instead of overwriting, so a second call would show up as an extra entry in the
    // compared list.
    void showMarkdownPreview(const QString &html) override { shown.append(html); }
    QStringList shown;
};

class MarkdownPreview : public ::testing::Test
{
protected:
    // The installed services are global and would outlast the test. Removing them here, which also
    // happens after a failed assertion, lets the next test start without a window.
    void TearDown() override { VXDocumentServices::install(nullptr); }
};

TEST_F(MarkdownPreview, ShowsTheHtmlAndLeavesTheText)
{
    // The test keeps its own shared pointer so that it can read the recorded HTML after the action
    // has run.
    const auto window = std::make_shared<RecordingDocumentServices>();
    VXDocumentServices::install(window);
    const vx::AttributedString original(QStringLiteral("# Hi"), underlineStyle);
    vx::AttributedString text = original;
    ActionEngine::doAction(QStringLiteral("#MARKDOWN_TEXT_PREVIEW"), text);
    EXPECT_EQ(text, original);
    EXPECT_EQ(window->shown, QStringList({ QStringLiteral("<h1 id=\"hi\">Hi</h1>") }));
}

// Installs nothing itself and so depends on the fixture's TearDown having cleared any window left
// by the test before.
TEST_F(MarkdownPreview, WithoutADocumentsWindowSaysSoAndLeavesTheText)
{
    const vx::AttributedString original(QStringLiteral("# Hi"), underlineStyle);
    vx::AttributedString text = original;
    vx::LogCapture log;
    ActionEngine::doAction(QStringLiteral("#MARKDOWN_TEXT_PREVIEW"), text);
    EXPECT_EQ(text, original);
    EXPECT_TRUE(log.contains(QStringLiteral("no documents window")));
}

// ---- Links -----------------------------------------------------------------------------------

struct LinkCase {
    const char *name;
    const char *token;
    const char *input;
    // A list has one address per line, each closed by a newline, so finding no links adds nothing
    // at all, not even a blank line.
    const char *expected;
};

class LinkBuiltIns : public ::testing::TestWithParam<LinkCase>
{
};

// The input's "[here]" is already a link (to https://example.org) and counts as one.
vx::AttributedString linkInput(const QString &input)
{
    vx::AttributedString text(input, underlineStyle);
    const qsizetype at = input.indexOf(QStringLiteral("[here]"));
    // indexOf answers -1 when the marker is absent, and the text then goes in without a ready-made
    // link. The length 6 covers "[here]" with its brackets, and just the first marker in the input
    // is linked.
    if (at >= 0)
        text.addAttribute(linkKey, linkStyle.value(linkKey), { at, 6 });
    return text;
}

TEST_P(LinkBuiltIns, ListTheAddressesThroughTheDispatcher)
{
    const LinkCase &c = GetParam();
    vx::AttributedString text = linkInput(QString::fromUtf8(c.input));
    ActionEngine::doAction(QString::fromLatin1(c.token), text);
    EXPECT_EQ(text.string(), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, LinkBuiltIns,
    ::testing::Values(
        LinkCase { "ExtractInTextOrder", "#URL_EXTRACT_BY_REPLACING",
            "Mail me@example.org, see [here] or www.example.com/a?b=1.",
            "mailto:me@example.org\nhttps://example.org\nhttp://www.example.com/a?b=1\n" },
        LinkCase { "ExtractNothingGivesEmpty", "#URL_EXTRACT_BY_REPLACING", "no links at all", "" },
        LinkCase { "AppendBelowADivider", "#URL_EXTRACT_BY_APPENDING", "see https://example.net/x",
            "see https://example.net/x\n-------\nhttps://example.net/x\n" },
        LinkCase { "AppendNothingKeepsTheText", "#URL_EXTRACT_BY_APPENDING", "no links at all",
            "no links at all\n-------\n" }),
    [](const auto &info) { return std::string(info.param.name); });

// A plain TEST may share the fixture's name because the table rows run under the prefixed suite
// Catalogue/LinkBuiltIns.
TEST(LinkBuiltIns, MakeClickableLinksTheAddressesAndKeepsTheText)
{
    vx::AttributedString text(QStringLiteral("Go to www.example.com, then stop."), underlineStyle);
    ActionEngine::doAction(QStringLiteral("#URL_MAKECLICKABLE"), text);
    QVariantMap linked = underlineStyle;
    linked.insert(linkKey, QUrl(QStringLiteral("http://www.example.com")));
    EXPECT_EQ(runsOf(text),
        QList<StyledRun>({ { QStringLiteral("Go to "), underlineStyle },
            { QStringLiteral("www.example.com"), linked },
            { QStringLiteral(", then stop."), underlineStyle } }));
}

// The divider goes on in the style of the text's last character; the list has none.
TEST(LinkBuiltIns, AppendedListCarriesNoStyleAndTheDividerTheTextsLast)
{
    vx::AttributedString text(QStringLiteral("see https://example.net"), underlineStyle);
    ActionEngine::doAction(QStringLiteral("#URL_EXTRACT_BY_APPENDING"), text);
    // The address ends the text, so its last character already has the new link when the divider
    // is added. Address, newline and dashes therefore share all attributes and come out as one
    // run.
    QVariantMap linked = underlineStyle;
    linked.insert(linkKey, QUrl(QStringLiteral("https://example.net")));
    EXPECT_EQ(runsOf(text),
        QList<StyledRun>({ { QStringLiteral("see "), underlineStyle },
            { QStringLiteral("https://example.net\n-------\n"), linked },
            { QStringLiteral("https://example.net\n"), {} } }));
}

// ---- Dates -----------------------------------------------------------------------------------

struct DateCase {
    const char *name;
    const char *token;
    const char *input;
    const char *expected;
};

class DateBuiltIns : public ::testing::TestWithParam<DateCase>
{
protected:
    // The expected strings are in US English form, such as "1/5/14", so the default locale is
    // fixed for the whole suite instead of being taken from the machine.
    static void SetUpTestSuite()
    {
        // Has to come before setDefault, since a default-constructed QLocale reflects the default
        // in force at that moment.
        previous = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    static void TearDownTestSuite() { QLocale::setDefault(previous); }
    static inline QLocale previous;
};

TEST_P(DateBuiltIns, RewriteEveryDateThroughTheDispatcher)
{
    const DateCase &c = GetParam();
    vx::AttributedString text(QString::fromUtf8(c.input), underlineStyle);
    ActionEngine::doAction(QString::fromLatin1(c.token), text);
    EXPECT_EQ(text.string(), QString::fromUtf8(c.expected));
    // A single run over the whole text shows that each rewritten date took on the style around it
    // and that nothing split the text.
    EXPECT_EQ(runsOf(text), QList<StyledRun>({ { text.string(), underlineStyle } }));
}

// "1/5/2014" is read month first, giving January 5. A weekday in the input belongs to the date it
// precedes; otherwise the full form would put a second "Monday" in front. The last row holds a
// longer dotted number and a day that February lacks, and both stay as they are.
INSTANTIATE_TEST_SUITE_P(Catalogue, DateBuiltIns,
    ::testing::Values(DateCase { "Short", "#NORMALIZE_DATE_SHORTFORM",
                          "From 2014-01-05 to January 7, 2014.", "From 1/5/14 to 1/7/14." },
        DateCase { "Medium", "#NORMALIZE_DATE_MEDIUMFORM", "From 2014-01-05 to January 7, 2014.",
            "From Jan 5, 2014 to Jan 7, 2014." },
        DateCase { "Long", "#NORMALIZE_DATE_LONGFORM", "Due 1/5/2014.", "Due January 5, 2014." },
        DateCase { "FullTakesTheWeekdayAlong", "#NORMALIZE_DATE_FULLFORM",
            "Monday, January 6, 2014", "Monday, January 6, 2014" },
        DateCase { "FullAddsTheWeekday", "#NORMALIZE_DATE_FULLFORM", "On 5 January 2014.",
            "On Sunday, January 5, 2014." },
        DateCase { "NoDayNoChange", "#NORMALIZE_DATE_SHORTFORM", "Version 1.2.2014.5 on 2/30/2014",
            "Version 1.2.2014.5 on 2/30/2014" }),
    [](const auto &info) { return std::string(info.param.name); });

// ---- HTML ------------------------------------------------------------------------------------

struct HtmlCase {
    const char *name;
    const char *input;
    const char *expected;
};

class HtmlBuiltIn : public ::testing::TestWithParam<HtmlCase>
{
};

TEST_P(HtmlBuiltIn, ReadsTheSourceThroughTheDispatcher)
{
    const HtmlCase &c = GetParam();
    vx::AttributedString text(QString::fromUtf8(c.input), underlineStyle);
    vx::LogCapture log;
    ActionEngine::doAction(QStringLiteral("#HTML_TEXT_TO_RTF"), text);
    EXPECT_EQ(text.string(), QString::fromUtf8(c.expected));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

// A "<" followed by a space opens no tag, and a bare "&" no entity, so that row comes back
// unchanged, while named and numeric entities turn into their characters.
INSTANTIATE_TEST_SUITE_P(Catalogue, HtmlBuiltIn,
    ::testing::Values(HtmlCase { "Markup", "<p><b>bold</b> and <i>it</i></p>", "bold and it" },
        HtmlCase { "EntitiesAndNonAscii", "caf&eacute; &amp; &#8364; Gr\u00fc\u00dfe \u65e5\u672c",
            "caf\u00e9 & \u20ac Gr\u00fc\u00dfe \u65e5\u672c" },
        HtmlCase { "NotHtmlKeepsItsCharacters", "a < b & c > d", "a < b & c > d" },
        HtmlCase { "EmptyStaysEmpty", "", "" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HtmlBuiltIn, StylesComeFromTheMarkup)
{
    vx::AttributedString text(QStringLiteral("<b>bold</b> and <i>it</i>"));
    ActionEngine::doAction(QStringLiteral("#HTML_TEXT_TO_RTF"), text);
    // The offsets below hold for this exact text: 0 is in "bold", 5 starts "and", 9 starts "it".
    ASSERT_EQ(text.string(), QStringLiteral("bold and it"));
    EXPECT_TRUE(fontAt(text, 0).bold);
    EXPECT_FALSE(fontAt(text, 5).bold);
    EXPECT_TRUE(fontAt(text, 9).italic);
    EXPECT_FALSE(text.attributeAt(QStringLiteral("NSUnderline"), 0).isValid());
}

// Source nested far deeper than Qt's HTML reader takes in good time (every kind of element):
// the conversion keeps the text and answers in the time a shallow page takes.
TEST(HtmlBuiltIn, DeeplyNestedSourceKeepsItsText)
{
    for (const vxtest::NestedHtml &kind : vxtest::nestedHtmlKinds()) {
        SCOPED_TRACE(kind.name);
        vx::AttributedString text(vxtest::nestedHtml(kind, 20000));
        ActionEngine::doAction(QStringLiteral("#HTML_TEXT_TO_RTF"), text);
        const qsizetype deep = text.string().indexOf(QLatin1String("deep text"));
        // A missing "deep text" gives -1, which is greater than no index, so its loss fails here
        // as well as a wrong order.
        EXPECT_GT(deep, text.string().indexOf(QLatin1String("Before")));
        EXPECT_GT(text.string().indexOf(QLatin1String("After")), deep);
    }
}

// Styled text to source and back keeps the words and their styles; the source is plain text and
// has no font elements.
TEST(HtmlBuiltIn, StyledTextToSourceAndBack)
{
    vx::Font bold;
    bold.family = QStringLiteral("Helvetica");
    bold.bold = true;
    vx::AttributedString text(QStringLiteral("Bold"), { { fontKey, QVariant::fromValue(bold) } });
    // The second piece has no font at all, and its "&", "<" and ">" must be escaped to survive as
    // text.
    text.append(vx::AttributedString(QStringLiteral(" caf\u00e9 & <tag>")));

    RTFtoHTMLAction::action()->performAction(text);
    const QString html = text.string();
    EXPECT_TRUE(html.contains(QStringLiteral("caf\u00e9 &amp; &lt;tag&gt;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<font"), Qt::CaseInsensitive));
    // One run with an empty attribute map: the bold font now lives in the markup alone.
    EXPECT_EQ(runsOf(text), QList<StyledRun>({ { html, {} } }));

    // Works on the source left by the step above, so the bold found below can come from nowhere
    // but the tags.
    ActionEngine::doAction(QStringLiteral("#HTML_TEXT_TO_RTF"), text);
    EXPECT_EQ(text.string(), QStringLiteral("Bold caf\u00e9 & <tag>"));
    EXPECT_TRUE(fontAt(text, 0).bold);
    EXPECT_FALSE(fontAt(text, 5).bold);
}

} // namespace
