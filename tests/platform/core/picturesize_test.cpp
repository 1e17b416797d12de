#include "platform/core/imagesize.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"

#include <gtest/gtest.h>

#include <limits>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace picturesize_cases
{

using namespace vx;

namespace
{

    // A red PNG picture of 20 by 10 pixels.
    const QByteArray TwentyByTenPng
        = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000140000000a08020000003b37e9b100"
                              "0000154944415478da63f8cfc040366218d53caa991002003144c73944c56a5100"
                              "00000049454e44ae426082");

    TextAttachment onlyAttachment(const AttributedString &text)
    {
        const qsizetype at = text.string().indexOf(QChar(AttachmentCharacter));
        EXPECT_GE(at, 0) << text.string().toStdString();
        return at < 0 ? TextAttachment()
                      : text.attributeAt(AttachmentAttributeName, at).value<TextAttachment>();
    }

    std::optional<QSizeF> shownSizeOfRtf(const QByteArray &rtf, const RtfReadOptions &options = {})
    {
        Error error;
        const std::optional<RichTextDocument> document = RtfReader(options).read(rtf, &error);
        EXPECT_TRUE(document) << error.localizedDescription().toStdString();
        return document ? shownPictureSize(onlyAttachment(document->text)) : std::nullopt;
    }

    QByteArray pictureRtf(const QByteArray &words)
    {
        return "{\\rtf1\\ansi a{\\pict\\pngblip" + words + "\n" + TwentyByTenPng.toHex() + "}b}";
    }

    // The words that size a picture, as word processors write them: the goal in twips, the
    // scale in percent of the goal or, without one, of the picture's pixels.
    TEST(PictureSize, RtfReaderTakesGoalAndScale)
    {
        const struct {
            const char *name;
            QByteArray words;
            QSizeF points;
        } cases[] = {
            { "goal", "\\picw20\\pich10\\picwgoal600\\pichgoal300", { 30, 15 } },
            { "scaled goal", "\\picwgoal600\\pichgoal300\\picscalex50\\picscaley200", { 15, 30 } },
            { "scaled pixels", "\\picscalex150\\picscaley150", { 30, 15 } },
            { "pixels only", "\\picw20\\pich10", { 20, 10 } },
            { "half-point goal", "\\picwgoal601\\pichgoal299", { 30.05, 14.95 } },
            { "no size", "", { 20, 10 } },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(shownSizeOfRtf(pictureRtf(c.words)), c.points);
        }
    }

    // The example a user sent: a picture 600 by 300 twips over a 20 by 10 pixel PNG came back at
    // its pixel size, and grew with every save. Kept, it is written the same way each time.
    TEST(PictureSize, RtfKeepsTheGoalAndWritesTheSameBytesAgain)
    {
        const QByteArray original = pictureRtf("\\picw20\\pich10\\picwgoal600\\pichgoal300");
        const std::optional<RichTextDocument> first = RtfReader().read(original);
        ASSERT_TRUE(first);
        const QByteArray written = RtfWriter().write(first->text);
        EXPECT_TRUE(written.contains("\\picwgoal600\\pichgoal300")) << written.toStdString();
        const std::optional<RichTextDocument> second = RtfReader().read(written);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->text, first->text);
        EXPECT_EQ(RtfWriter().write(second->text), written);
    }

    // A picture at its own size is the same attachment however it was read; a size is kept to the
    // twip, and one with no area changes nothing.
    TEST(PictureSize, OwnSizeIsNoSize)
    {
        TextAttachment picture { QStringLiteral("p.png"), TwentyByTenPng };
        setShownPictureSize(picture, { 20.0, 10.0 });
        EXPECT_EQ(picture, (TextAttachment { QStringLiteral("p.png"), TwentyByTenPng }));
        setShownPictureSize(picture, { 33.333333, 0.0 });
        EXPECT_EQ(picture, (TextAttachment { QStringLiteral("p.png"), TwentyByTenPng }));
        setShownPictureSize(picture, { 33.333333, 7.5 });
        EXPECT_EQ(shownPictureSize(picture), QSizeF(33.35, 7.5));
        EXPECT_EQ(toTwips(1e12), std::numeric_limits<qint32>::max());

        // A file that is no picture has a size only when given one.
        TextAttachment file { QStringLiteral("notes.txt"), "text" };
        EXPECT_EQ(shownPictureSize(file), std::nullopt);
        setShownPictureSize(file, { 20.0, 10.0 });
        EXPECT_EQ(shownPictureSize(file), QSizeF(20.0, 10.0));
    }

    // RTFD references carry the size in \width and \height, for every file, picture or not.
    TEST(PictureSize, RtfdReferencesKeepTheSize)
    {
        AttributedString text(QStringLiteral("a"));
        TextAttachment picture { QStringLiteral("red.png"), TwentyByTenPng, 41.5, 12.25 };
        TextAttachment file { QStringLiteral("notes.txt"), "text", 32.0, 32.0 };
        for (const TextAttachment &attachment : { picture, file })
            text.append(AttributedString(QString(QChar(AttachmentCharacter)),
                { { AttachmentAttributeName, QVariant::fromValue(attachment) } }));
        const QByteArray flat = Rtfd::flatten(text);
        const std::optional<RichTextDocument> back = Rtfd::readFlat(flat);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->text, text);
        EXPECT_EQ(Rtfd::flatten(back->text), flat);
    }

} // namespace

} // namespace picturesize_cases
