#include "src/engine/core/encodedtext.h"

#include <gtest/gtest.h>

namespace
{

struct DetectionCase {
    const char *name;
    QByteArray bytes;
    QString text;
    QString encodingName;
};

class Detection : public ::testing::TestWithParam<DetectionCase>
{
};

TEST_P(Detection, FindsTheEncodingAndTheText)
{
    const DetectionCase &c = GetParam();
    vx::Error error;
    const std::optional<EncodedText::Decoded> decoded
        = EncodedText::decodeDetectingEncoding(c.bytes, QStringLiteral("/x/a.txt"), &error);
    ASSERT_TRUE(decoded) << error.localizedDescription().toStdString();
    EXPECT_EQ(decoded->text, c.text);
    EXPECT_EQ(localizedNameOfStringEncoding(decoded->encoding), c.encodingName);
    EXPECT_TRUE(error.isNull());
}

// Detection by charset needs real sentences: a list of loose words reads as well in Latin 2.
const QString cafe = QStringLiteral(
    "Le caf\u00E9 est tr\u00E8s bon et la cr\u00E8me br\u00FBl\u00E9e aussi. Nous avons "
    "mang\u00E9 \u00E0 la maison avec les enfants, et apr\u00E8s le d\u00EEner nous sommes "
    "all\u00E9s au th\u00E9\u00E2tre.\n");

INSTANTIATE_TEST_SUITE_P(Files, Detection,
    ::testing::Values(DetectionCase { "Empty", QByteArray(), QString(), "Unicode (UTF-8)" },
        DetectionCase { "Utf8", cafe.toUtf8(), cafe, "Unicode (UTF-8)" },
        DetectionCase {
            "Utf8ByteOrderMarkIsNotText", "\xEF\xBB\xBF" + cafe.toUtf8(), cafe, "Unicode (UTF-8)" },
        DetectionCase { "Utf16LittleEndianMark",
            QByteArray("\xFF\xFE", 2)
                + QByteArray(reinterpret_cast<const char *>(cafe.utf16()), cafe.size() * 2),
            cafe, "Unicode (UTF-16)" },
        // Not valid UTF-8: the charset detector names a Western encoding it decodes in.
        DetectionCase { "Latin1", cafe.toLatin1(), cafe, "Western (ISO Latin 1)" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EncodedText, ConversionsAreStrict)
{
    vx::Error error;
    // Bytes that are not UTF-8 are not read as UTF-8 with replacement characters.
    EXPECT_FALSE(EncodedText::decode("caf\xE9", UTF8StringEncoding, "/x/a.txt", &error));
    EXPECT_EQ(error.code, 261);
    EXPECT_EQ(error.userInfo.value("NSFilePath").toString(), "/x/a.txt");
    EXPECT_EQ(
        EncodedText::decode("caf\xE9", WindowsCP1252StringEncoding), QStringLiteral("caf\u00E9"));
    // Nor are malformed UTF-8 forms, wherever they stand.
    for (const char *bad : { "\x80", "a\xC0\xAF", "\xED\xA0\x80 surrogate", "\xF4\x90\x80\x80",
             "\xF8\x88\x80\x80\x80", "cut \xE2\x82", "\xE2\x82 cut", "\xFE\xFF" }) {
        EXPECT_FALSE(EncodedText::decode(bad, UTF8StringEncoding)) << bad;
    }
    EXPECT_EQ(EncodedText::decode("\xEF\xBB\xBF"
                                  "a"
                                  "\xF0\x9F\x98\x80\xEF\xBF\xBF",
                  UTF8StringEncoding),
        QStringLiteral("a\U0001F600\uFFFF"));

    // A character the encoding cannot hold fails the whole text rather than become a '?'.
    EXPECT_FALSE(EncodedText::encode(
        QStringLiteral("5 \u20AC"), ISOLatin1StringEncoding, "/x/a.txt", &error));
    EXPECT_EQ(error.code, 517);
    EXPECT_EQ(EncodedText::encode(QStringLiteral("5 \u20AC"), WindowsCP1252StringEncoding),
        QByteArray("5 \x80"));
    EXPECT_EQ(EncodedText::encode(QString(), UTF8StringEncoding), QByteArray());
    EXPECT_FALSE(EncodedText::encode(QStringLiteral("x"), 0));
}

} // namespace
