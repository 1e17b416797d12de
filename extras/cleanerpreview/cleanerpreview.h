#pragma once

#include "model/cleanerfile.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// What a file manager shows for a cleaner document: a text (or stored PDF) preview and one of
// three fixed thumbnails chosen by the document's generation. Only the document file is read;
// nothing in it is ever run.
namespace CleanerPreview
{

// The size a viewer should give a preview and the size the thumbnail images are drawn at.
inline constexpr int PreviewWidth = 700;
inline constexpr int PreviewHeight = 600;
inline constexpr int ThumbnailSize = 256;

// The format version of a current cleaner document, and of the previous generation's.
inline constexpr qint64 CurrentVersion = 4;
inline constexpr qint64 PreviousVersion = 3;

// Larger files are not read: no cleaner comes near it, and a preview must not stall on one.
// The limit of every cleaner file read whole.
inline constexpr qint64 MaximumDocumentSize = VXCleanerFile::MaximumFileSize;

struct Preview {
    enum class Kind {
        Unreadable, // data holds a sentence saying so, as UTF-8 text
        PlainText,
        Pdf,
    };
    Kind kind = Kind::Unreadable;
    QByteArray data;
};

// The preview of the document at the path, of the given content type (a type identifier such
// as "com.quillfen.vermilox.vxcleaner"):
// - PDF data stored under "quicklookData" (only data that really starts "%PDF");
// - else, for a current document of version 4, the cleaner formatter's text;
// - else the document's property-list source in XML.
Preview previewForFile(const QString &path, const QString &contentType);

// "vx7cleaner", "vx6cleaner" or "vx5cleaner": the thumbnail image for the document.
QString thumbnailNameForFile(const QString &path, const QString &contentType);

// The thumbnail image of that name from the resources, scaled down (never up) so that its
// longer side is at most maximumSize. Null when the image is missing.
QImage thumbnailImage(const QString &name, int maximumSize);

} // namespace CleanerPreview
