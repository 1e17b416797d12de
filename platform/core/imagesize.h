#pragma once

#include <QByteArray>
#include <QSize>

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

} // namespace vx
