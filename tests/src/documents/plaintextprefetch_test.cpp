#include "documents_test_support.h"

#include "src/documents/plaintextprefetch.h"

#include <QTemporaryDir>

namespace
{

using namespace documents_test;

TEST(PlainTextPrefetch, GivesTheFileAsItIsNowOnceAndOnlyForPlainText)
{
    QTemporaryDir folder;
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    writeFile(text, "caf\xC3\xA9 au lait\r\n");
    PlainTextPrefetch::start(text);
    const std::optional<PlainTextCodec::Decoded> decoded = PlainTextPrefetch::take(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, QStringLiteral("caf\u00E9 au lait\r\n"));
    EXPECT_EQ(decoded->encoding, UTF8StringEncoding);
    // Taken once; a file never started gives nothing.
    EXPECT_FALSE(PlainTextPrefetch::take(text));

    // Rewritten after the start: the new text or nothing, never the old one.
    PlainTextPrefetch::start(text);
    writeFile(text, "another, longer text\n");
    if (const auto again = PlainTextPrefetch::take(text))
        EXPECT_EQ(again->text, QStringLiteral("another, longer text\n"));

    // Only plain text is read ahead; a missing file gives nothing.
    const QString rich = folder.filePath(QStringLiteral("notes.rtf"));
    writeFile(rich, "{\\rtf1 x}");
    PlainTextPrefetch::start(rich);
    EXPECT_FALSE(PlainTextPrefetch::take(rich));
    const QString missing = folder.filePath(QStringLiteral("missing.txt"));
    PlainTextPrefetch::start(missing);
    EXPECT_FALSE(PlainTextPrefetch::take(missing));
}

} // namespace
