#pragma once

#include "platform/core/attributes.h"

#include <QByteArray>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace vx
{

// The picture formats that rich text embeds as pictures rather than as files.
enum class ImageKind { None, Png, Jpeg };

// The kind of picture the data holds, by its signature.
ImageKind imageKind(const QByteArray &data);

// The pixel size a PNG or JPEG picture's header gives; none when the data is neither or its
// header cannot be read.
std::optional<QSize> imageHeaderSize(const QByteArray &data);

// Pictures in the text have a size in points. One without a size of its own is shown a pixel a
// point, as every writer has always stored it. The files store sizes in twips (a twentieth of
// a point), so a size is kept to the twip.
inline constexpr int TwipsPerPoint = 20;

// The size the attachment is shown at, in points: its own, else its pixel size; none when it
// has no size of its own and is no PNG or JPEG picture.
std::optional<QSizeF> shownPictureSize(const TextAttachment &attachment);
// Gives the attachment the shown size, rounded to the twip. The picture's own size is kept as
// no size, so that a picture at its own size is the same attachment however it was read. A
// size with no area leaves the attachment as it is.
void setShownPictureSize(TextAttachment &attachment, QSizeF points);
// Points in twips, rounded, and kept within what the formats' 32-bit numbers hold.
qint32 toTwips(double points);

} // namespace vx
