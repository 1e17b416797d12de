#pragma once

#include "platform/core/attributes.h"

#include <QByteArray>

#include <optional>

namespace WordExport
{

// A PNG or JPEG picture as a Word file's data stream holds an inline picture: its picture
// header (the size it is shown at, in twips, at 100 %) and the drawing records of a picture
// frame whose picture store entry embeds the image. The text points at it from a picture
// character. Nothing for other data.
std::optional<QByteArray> inlinePicture(const vx::TextAttachment &picture, quint32 shapeId);

} // namespace WordExport
