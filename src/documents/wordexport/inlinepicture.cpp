#include "src/documents/wordexport/inlinepicture.h"

#include "src/documents/wordexport/bytewriter.h"

#include "platform/core/imagesize.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace WordExport
{

namespace
{

    constexpr quint16 PictureHeaderSize = 0x44;
    // The picture header's mapping mode for a picture held in drawing records.
    constexpr quint16 ShapeMapping = 0x0064;
    // Sizes in twips are 16-bit: larger pictures are scaled down to fit.
    constexpr int LargestTwips = 0x7FFF;
    // A picture frame shape.
    constexpr quint16 PictureFrameShape = 75;
    // The shape has its type and is anchored in the text.
    constexpr quint32 ShapeFlags = 0x00000A00;
    // Shape options: the picture store entry (1-based) of the picture, and the line
    // properties, set to no line around it.
    constexpr quint16 PictureOption = 0x4104;
    constexpr quint16 LineOption = 0x01FF;
    constexpr quint32 NoLine = 0x00080000;

    struct BlipType {
        quint8 storeType; // 5 JPEG, 6 PNG
        quint16 recordType;
        quint16 instance; // says one identifier follows the record header
    };

    void recordHeader(
        ByteWriter &out, quint16 version, quint16 instance, quint16 type, quint32 length)
    {
        out.u16(quint32(version) | (quint32(instance) << 4));
        out.u16(type);
        out.u32(length);
    }

} // namespace

std::optional<QByteArray> inlinePicture(const vx::TextAttachment &picture, quint32 shapeId)
{
    const QByteArray &image = picture.data;
    BlipType blip {};
    switch (vx::imageKind(image)) {
    case vx::ImageKind::Png:
        blip = { 6, 0xF01E, 0x6E0 };
        break;
    case vx::ImageKind::Jpeg:
        blip = { 5, 0xF01D, 0x46A };
        break;
    case vx::ImageKind::None:
        return std::nullopt;
    }
    const std::optional<QSizeF> shown = vx::shownPictureSize(picture);
    if (!shown || !vx::imageHeaderSize(image))
        return std::nullopt;
    double width = vx::toTwips(shown->width());
    double height = vx::toTwips(shown->height());
    const double scale = std::min(1.0, LargestTwips / std::max(width, height));
    width = std::max(1.0, width * scale);
    height = std::max(1.0, height * scale);
    const QByteArray uid = QCryptographicHash::hash(image, QCryptographicHash::Md4);

    // The picture store entry, with the image embedded in it.
    ByteWriter blipRecord;
    recordHeader(blipRecord, 0, blip.instance, blip.recordType, quint32(16 + 1 + image.size()));
    blipRecord.bytes(uid);
    blipRecord.u8(0xFF);
    blipRecord.bytes(image);
    ByteWriter store;
    recordHeader(store, 2, blip.storeType, 0xF007, quint32(36 + blipRecord.size()));
    store.u8(blip.storeType); // for Windows
    store.u8(blip.storeType); // for the Mac
    store.bytes(uid);
    store.u16(0xFF); // tag
    store.u32(quint32(blipRecord.size()));
    store.u32(1); // references
    store.u32(0); // no delay stream
    store.zeros(4); // unused, name length, unused
    store.bytes(blipRecord.data());

    // The picture frame shape.
    ByteWriter shape;
    ByteWriter frame;
    recordHeader(frame, 2, PictureFrameShape, 0xF00A, 8);
    frame.u32(shapeId);
    frame.u32(ShapeFlags);
    ByteWriter options;
    recordHeader(options, 3, 2, 0xF00B, 12);
    options.u16(PictureOption);
    options.u32(1);
    options.u16(LineOption);
    options.u32(NoLine);
    recordHeader(shape, 0xF, 0, 0xF004, quint32(frame.size() + options.size()));
    shape.bytes(frame.data());
    shape.bytes(options.data());

    ByteWriter out;
    out.u32(quint32(PictureHeaderSize + shape.size() + store.size()));
    out.u16(PictureHeaderSize);
    out.u16(ShapeMapping);
    out.zeros(6); // extents and metafile handle
    out.zeros(14);
    out.u16(quint32(std::lround(width)));
    out.u16(quint32(std::lround(height)));
    out.u16(1000); // horizontal scale, in tenths of a percent
    out.u16(1000);
    out.zeros(8); // cropping
    out.zeros(2); // flags, bits per pixel
    out.zeros(16); // borders
    out.zeros(4);
    out.u16(0); // no properties
    out.bytes(shape.data());
    out.bytes(store.data());
    return out.take();
}

} // namespace WordExport
