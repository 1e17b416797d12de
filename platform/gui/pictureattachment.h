#pragma once

#include "platform/core/attributes.h"
#include "platform/core/readbudget.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx
{

// A picture as an attachment that every rich format keeps: PNG and JPEG data as they are, any
// other image Qt reads (GIF, BMP, ...) made a PNG, its name's extension with it. A name without
// a base gets "Picture". None when the data is no image.
std::optional<TextAttachment> pictureAttachment(const QByteArray &data, const QString &fileName);

// A local picture file as such an attachment, read once: none when it is no regular file, is
// larger than LargestPictureFile, or is no image.
std::optional<TextAttachment> pictureFromFile(const QString &path);

} // namespace vx
