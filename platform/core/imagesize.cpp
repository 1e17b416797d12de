/*
 * Reads a picture's pixel size straight from its PNG or JPEG header, without decoding the picture,
 * and keeps the size an attachment is shown at. Shown sizes are compared and stored in whole
 * twips, and a width and height of 0 mean that the pixel size applies, a pixel a point.
 */
#include "platform/core/imagesize.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx
{

namespace
{

    quint32 bigEndian(const QByteArray &data, qsizetype at, int bytes)
    {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(data[at + i]);
        return value;
    }

} // namespace

ImageKind imageKind(const QByteArray &data)
{
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return ImageKind::Png;
    if (data.startsWith("\xFF\xD8"))
        return ImageKind::Jpeg;
    return ImageKind::None;
}

std::optional<QSize> imageHeaderSize(const QByteArray &data)
{
    switch (imageKind(data)) {
    case ImageKind::Png:
        // The 8-byte signature and the chunk's 4-byte length come before its name at 12; width and
        // height follow at 16 and 20. Dropping the top bit keeps both from turning negative as
        // int.
        if (data.size() >= 24 && data.mid(12, 4) == "IHDR")
            return QSize(
                int(bigEndian(data, 16, 4) & 0x7FFFFFFF), int(bigEndian(data, 20, 4) & 0x7FFFFFFF));
        return std::nullopt;
    case ImageKind::Jpeg: {
        qsizetype i = 2;
        while (i + 3 < data.size()) {
            if (quint8(data[i]) != 0xFF)
                return std::nullopt;
            const quint8 marker = quint8(data[i + 1]);
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
                i += 2;
                continue;
            }
            const qsizetype length = bigEndian(data, i + 2, 2);
            const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4
                && marker != 0xC8 && marker != 0xCC;
            // After the marker come two bytes of length and one of sample precision, then the
            // height at i + 5 and the width at i + 7.
            if (frameHeader && i + 8 < data.size())
                return QSize(int(bigEndian(data, i + 7, 2)), int(bigEndian(data, i + 5, 2)));
            if (length < 2)
                return std::nullopt;
            // The length counts its own two bytes, so the 2 covers only the marker.
            i += 2 + length;
        }
        return std::nullopt;
    }
    case ImageKind::None:
        break;
    }
    return std::nullopt;
}

} // namespace vx

namespace vx
{

qint32 toTwips(double points)
{
    constexpr double largest = std::numeric_limits<qint32>::max();
    return qint32(std::clamp(std::round(points * TwipsPerPoint), -largest, largest));
}

std::optional<QSizeF> shownPictureSize(const TextAttachment &attachment)
{
    if (attachment.width > 0 && attachment.height > 0)
        return QSizeF(attachment.width, attachment.height);
    if (const std::optional<QSize> pixels = imageHeaderSize(attachment.data))
        return QSizeF(*pixels);
    return std::nullopt;
}

void setShownPictureSize(TextAttachment &attachment, QSizeF points)
{
    const qint32 width = toTwips(points.width());
    const qint32 height = toTwips(points.height());
    if (width <= 0 || height <= 0)
        return;
    const std::optional<QSize> pixels = imageHeaderSize(attachment.data);
    // A 100 pixel wide picture shown 100 points wide gives 2000 twips, equal to 100 times 20; when
    // the height matches as well, no size is stored.
    if (pixels && qint64(pixels->width()) * TwipsPerPoint == width
        && qint64(pixels->height()) * TwipsPerPoint == height) {
        attachment.width = attachment.height = 0.0;
        return;
    }
    // Dividing the rounded twips back gives the stored points: 12.34 becomes 247 twips and then
    // 12.35.
    attachment.width = double(width) / TwipsPerPoint;
    attachment.height = double(height) / TwipsPerPoint;
}

} // namespace vx
