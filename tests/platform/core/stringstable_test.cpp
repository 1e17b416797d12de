/*
 * Checks how string tables are parsed from raw bytes and how localized() looks keys up in them.
 * The parser tests feed StringsTable::parse byte arrays built in memory and compare either the
 * resulting entries or the code and detail of the Error. The lookup test writes table files to a
 * temporary folder, points VERMILOX_RESOURCES at it and reads the answers and the captured log.
 */
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "tests/support/files.h"
#include "tests/support/scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vx;

namespace
{

// Encodes by hand, mark first, so the parser is checked against known bytes. QString holds UTF-16
// units, so a character beyond U+FFFF passes through the loop as two surrogates. U+00E9 becomes 00
// E9 in big-endian order and E9 00 in little-endian.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray { &hi, 1 } + QByteArray { &lo, 1 }
                           : QByteArray { &lo, 1 } + QByteArray { &hi, 1 };
    }
    return bytes;
}

using vxtest::writeFile;

} // namespace

TEST(StringsTable, ParsesEntriesCommentsAndEscapes)
{
    // The doubled backslashes leave escapes for the parser to decode: octal 101 is 65, the letter
    // A, and D83D with DE00 forms the single character U+1F600. The newline inside "multi line"
    // and the bytes C3 A9 reach the parser raw.
    const QByteArray text
        = "/* A comment with \"quotes\" = and ; */\n"
          "\"plain\" = \"Plain value\";\n"
          "// a line comment \"x\" = \"y\";\n"
          "\"escapes\" = \"q\\\" b\\\\ n\\n t\\t r\\r u\\U00e9 pair\\UD83D\\UDE00 oct\\101\";\n"
          "\"short\";\n"
          "unquoted_key = unquoted.value;\n"
          "\"multi\nline\"=\"caf\xC3\xA9\";  \"same line\" = \"two\" ;\n"
          "\"dup\" = \"first\"; \"dup\" = \"last\";\n"
          "\"\" = \"empty key\";";
    Error error;
    const auto table = StringsTable::parse(text, &error);
    ASSERT_TRUE(table) << error.userInfo.value("NSDebugDescription").toString().toStdString();
    // A key without a value stands for itself, and the later of two equal keys wins.
    const QHash<QString, QString> want {
        { "plain", "Plain value" },
        { "escapes", QStringLiteral("q\" b\\ n\n t\t r\r u\u00e9 pair\U0001F600 octA") },
        { "short", "short" },
        { "unquoted_key", "unquoted.value" },
        { "multi\nline", QStringLiteral("caf\u00e9") },
        { "same line", "two" },
        { "dup", "last" },
        { "", "empty key" },
    };
    EXPECT_EQ(table->entries(), want);
}

TEST(StringsTable, ReadsEveryEncodingWithItsByteOrderMark)
{
    const QString text = QStringLiteral("\"k\" = \"\u00e9\U0001F600\";");
    const QByteArray encodings[]
        = { text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8(), utf16(text, false), utf16(text, true) };
    for (const QByteArray &bytes : encodings) {
        const auto table = StringsTable::parse(bytes);
        ASSERT_TRUE(table) << bytes.toHex().toStdString();
        EXPECT_EQ(table->value("k"), QStringLiteral("\u00e9\U0001F600"));
    }
    // Empty input is a valid table with no entries, not a parse failure.
    const auto empty = StringsTable::parse(QByteArray());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0);
}

TEST(StringsTable, MalformedTextNamesTheProblemAndLine)
{
    struct Case {
        QByteArray text;
        const char *detail;
    };
    const Case cases[] = {
        { "\"a\" = \"b\"\n\"c\" = \"d\";", "Missing \u201c;\u201d after the value on line 2" },
        { "\"a\" \"b\";", "Expected \u201c=\u201d or \u201c;\u201d after the key on line 1" },
        { "\"a\" = \"b;\n", "Unterminated string on line 1" },
        { "\n\n/* never closed", "Unterminated comment on line 3" },
        { "\"a\" = ;", "Expected a string on line 1" },
        { "\"a\" =", "Unexpected end of text on line 1" },
        { "\"a\" = \"\\", "Unterminated string" },
        { "\"a\" = \"\xC3(\";", "not valid UTF-8" },
    };
    for (const Case &c : cases) {
        Error error;
        EXPECT_FALSE(StringsTable::parse(c.text, &error)) << c.text.toStdString();
        EXPECT_EQ(error.code, 3840);
        const QString detail = error.userInfo.value("NSDebugDescription").toString();
        EXPECT_TRUE(detail.contains(QString::fromUtf8(c.detail)))
            << c.text.toStdString() << " -> " << detail.toStdString();
    }
}

TEST(Localized, AnswersTheKeyWhenTheTableOrKeyIsMissing)
{
    QTemporaryDir resources;
    writeFile(resources.filePath("en.lproj/Menus.strings"), "\"Clean\" = \"Clean Text\";");
    writeFile(resources.filePath("en.lproj/Broken.strings"), "\"Clean\" = ");
    vxtest::ScopedEnvironment useResources("VERMILOX_RESOURCES", resources.path().toUtf8());

    EXPECT_EQ(localized("Clean", "Menus"), "Clean Text");
    EXPECT_EQ(localized("Unknown key", "Menus"), "Unknown key");
    EXPECT_EQ(localized("Clean", "NoSuchTable"), "Clean");

    // Capturing starts here so that the earlier lookups add no lines. Two lookups in the broken
    // table must log one line between them.
    LogCapture capture;
    EXPECT_EQ(localized("Clean", "Broken"), "Clean");
    EXPECT_EQ(localized("Clean", "Broken"), "Clean");
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.contains("Broken.strings"));
    EXPECT_TRUE(capture.contains("Unexpected end of text on line 1"));
}
