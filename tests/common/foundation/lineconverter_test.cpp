/*
 * Checks how line breaks are recognised, turned into line feeds for work inside the program and
 * turned back afterwards. The first break in a text decides its format, and only breaks of that
 * kind are converted. A run goes through setup, an optional change of format and cleanup, in that
 * order, with the format remembered in between by a converter shared by the whole process. That
 * shared state is why the fixture resets it after each test.
 */
#include "common/foundation/lineconverter.h"
#include "platform/core/userdefaults.h"
#include "tests/common/foundation/styledtext.h"

#include <gtest/gtest.h>

using StyledText::markup;
using StyledText::styled;

namespace
{

// Leaves the process-wide converter and the default as a test found them.
class LineConverterTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        LineConverter::shared().setLineFormat(LineFormatLF);
        vx::UserDefaults::standard().removeObject(LineConverter::IgnoreUnicodeSoftReturnsKey);
    }
};

} // namespace

TEST_F(LineConverterTest, DeterminesTheFormatOfTheFirstBreak)
{
    // "a\rb\r\n" counts as CR because its first CR is not followed by a line feed; the later pair
    // has no say.
    const std::pair<QString, qint64> cases[] = {
        { "", LineFormatNone },
        { "no breaks", LineFormatNone },
        { "a\nb\r\n", LineFormatLF },
        { "a\r", LineFormatCR },
        { "a\rb\r\n", LineFormatCR },
        { "a\r\nb\n", LineFormatCRLF },
        { "a\u2028b", LineFormatLineSeparator },
        { "a\u2029b\n", LineFormatParagraphSeparator },
    };
    for (const auto &[text, format] : cases)
        EXPECT_EQ(LineConverter::determineLineFormatFromString(text), format) << text.toStdString();
}

TEST_F(LineConverterTest, ConvertsTheFirstBreaksKindToLineFeeds)
{
    struct Case {
        QString text;
        // The format the conversion returns for restoring later. For the Unicode separators it is
        // LF, so the original separator does not come back.
        qint64 restore;
        QString internal;
    };
    const Case cases[] = {
        { "a\nb", LineFormatLF, "a\nb" }, { "a\rb\r", LineFormatCR, "a\nb\n" },
        { "a\r\nb\rc\r\n", LineFormatCRLF, "a\nb\rc\n" }, // a lone CR stays
        { "a\u2028b\u2028", LineFormatLF, "a\nb\n" }, { "a\u2029b\r", LineFormatLF, "a\nb\r" },
        { "*a\r\n*b", LineFormatCRLF, "*a\n*b" }, // the line feed keeps the break's style
    };
    for (const Case &c : cases) {
        vx::AttributedString text = styled(c.text);
        EXPECT_EQ(LineConverter::convertToInternalNewLine(text), c.restore);
        EXPECT_EQ(markup(text), c.internal);
    }
}

TEST_F(LineConverterTest, ARunRestoresTheRememberedOrChosenFormat)
{
    struct Case {
        QString text;
        qint64 changeTo; // -1: no change during the run
        QString after;
    };
    const Case cases[] = {
        { "", -1, "" },
        { "plain", -1, "plain" },
        { "a\rb", -1, "a\rb" },
        { "a\r\nb", -1, "a\r\nb" },
        { "a\u2028b", -1, "a\nb" }, // Unicode separators come back as line feeds
        { "a\rb", 4, "a\rb" }, // 4 cannot be chosen
        { "a\nb", LineFormatCRLF, "a\r\nb" },
        { "a\r\nb", LineFormatLF, "a\nb" },
    };
    for (const Case &c : cases) {
        // For "a\r\nb" without a change, setup leaves "a\nb" and remembers CRLF, and cleanup puts
        // the pair back. A change in between replaces the remembered format, so the same text ends
        // as "a\nb" when LF is chosen.
        vx::AttributedString text(c.text);
        LineConverter::setup(text);
        // The change has to fall between setup and cleanup: setup notes the text's own format and
        // cleanup uses whichever is current.
        if (c.changeTo >= 0)
            LineConverter::changeLineFormat(c.changeTo);
        LineConverter::cleanup(text);
        EXPECT_EQ(text.string(), c.after) << c.text.toStdString();
    }
}

TEST_F(LineConverterTest, ParagraphSeparatorsStayWhenTheDefaultSaysSo)
{
    // Set before setup runs, since that is where the separator would otherwise be turned into a
    // line feed.
    vx::UserDefaults::standard().setBool(true, LineConverter::IgnoreUnicodeSoftReturnsKey);
    vx::AttributedString text(QStringLiteral("a\u2029b"));
    // False tells that the text was left as it was; cleanup must then leave it alone too.
    EXPECT_FALSE(LineConverter::setup(text));
    EXPECT_EQ(text.string(), "a\u2029b");
    LineConverter::cleanup(text);
    EXPECT_EQ(text.string(), "a\u2029b");
}

TEST_F(LineConverterTest, ExternalFormsAndLineEndings)
{
    const std::pair<qint64, QString> cases[] = {
        { LineFormatLF, "a\nb" },
        { LineFormatCR, "a\rb" },
        { LineFormatCRLF, "a\r\nb" },
        { LineFormatLineSeparator, "a\u2028b" },
        { LineFormatParagraphSeparator, "a\u2029b" },
        { 9, "a\nb" },
    };
    for (const auto &[format, want] : cases) {
        // The conversion works in place, so each row starts from a fresh text. The unknown format
        // 9 falls back to the line feed.
        QString text = "a\nb";
        LineConverter::convertPlainToExternalNewLine(text, format);
        EXPECT_EQ(text, want) << format;
    }
    EXPECT_EQ(LineConverter::stringWithLineEnding(LineFormatCRLF), "\r\n");
    EXPECT_EQ(LineConverter::stringWithLineEnding(LineFormatCR), "\r");
    // Here -1 and 3 give a line feed too, so a caller gets a usable ending and not an empty
    // string.
    EXPECT_EQ(LineConverter::stringWithLineEnding(-1), "\n");
    EXPECT_EQ(LineConverter::stringWithLineEnding(3), "\n");
}
