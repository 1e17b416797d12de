#pragma once

#include "platform/core/attributedstring.h"

#include <QList>
#include <QUrl>

#include <optional>

class QMimeData;

// The pictures a paste or a drop brings into a rich text: image data on the clipboard, or
// picture files a file manager drags. Each comes in at its pixels' size, a pixel as the view
// shows one (PixelsPerPoint).
namespace PastedPictures
{

// The image the data offers: PNG or JPEG as it is, else the first type of image Qt reads,
// made a PNG. None when the data has no image.
std::optional<vx::TextAttachment> imageData(const QMimeData &source);

// The local files the data names that are pictures (each read once, bounded in size), and how
// many of its addresses are not.
struct Files {
    QList<vx::TextAttachment> pictures;
    int others = 0;
};
Files pictureFiles(const QMimeData &source);

// The local files the data names that no text takes in, each with the reason for the person:
// pipes, devices and sockets (no end to their data), and files larger than a picture may be.
// Folders and files of a readable size are not among them.
QStringList refusedFiles(const QMimeData &source);

// The pictures as text, one attachment character each, in the attributes given.
vx::AttributedString asText(const QList<vx::TextAttachment> &pictures, vx::Attributes attributes);

} // namespace PastedPictures
