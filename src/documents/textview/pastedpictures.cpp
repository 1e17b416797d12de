/*
 * Turns the contents of a paste or drop into picture attachments, and attachments into text.
 * imageData() reads a picture held in the data itself, pictureFiles() reads those its URLs name,
 * and refusedFiles() words why certain files cannot be taken. Both readers size their pictures
 * through atPixelSize(), and asText() builds the attributed text that carries them.
 */
#include "src/documents/textview/pastedpictures.h"

#include "platform/core/imagesize.h"
#include "platform/core/stringstable.h"
#include "platform/gui/pictureattachment.h"
#include "platform/gui/textdocumentbridge.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>

namespace PastedPictures
{

namespace
{

    // A picture shown a pixel a pixel, as the application it came from showed it.
    std::optional<vx::TextAttachment> atPixelSize(std::optional<vx::TextAttachment> picture)
    {
        // Lets callers pass on a failed read unchecked.
        if (!picture)
            return picture;
        std::optional<QSize> pixels = vx::imageHeaderSize(picture->data);
        // A picture whose header tells no size keeps the one it came with.
        if (pixels)
            vx::setShownPictureSize(
                *picture, QSizeF(*pixels) / vx::TextDocumentBridge::PixelsPerPoint);
        return picture;
    }

} // namespace

std::optional<vx::TextAttachment> imageData(const QMimeData &source)
{
    // The bytes as offered, where the rich formats keep them as they are.
    for (const char *type : { "image/png", "image/jpeg" }) {
        const QString mime = QString::fromLatin1(type);
        if (source.hasFormat(mime)) {
            // Data that makes no picture does not end the search; the next format gets its turn.
            if (auto picture = vx::pictureAttachment(source.data(mime), QString()))
                return atPixelSize(picture);
        }
    }
    const QStringList formats = source.formats();
    // Here the source's own order decides, and the first format that makes a picture wins.
    for (const QString &format : formats) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        if (auto picture = vx::pictureAttachment(source.data(format), QString()))
            return atPixelSize(picture);
    }
    // An image only Qt's own clipboard type holds.
    if (source.hasImage()) {
        const QImage image = qvariant_cast<QImage>(source.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        // Any failure on the way to PNG falls through to the empty result.
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            return atPixelSize(vx::pictureAttachment(png, QString()));
    }
    return std::nullopt;
}

Files pictureFiles(const QMimeData &source)
{
    Files files;
    const QList<QUrl> urls = source.urls();
    for (const QUrl &url : urls) {
        std::optional<vx::TextAttachment> picture;
        if (url.isLocalFile())
            picture = atPixelSize(vx::pictureFromFile(url.toLocalFile()));
        // Links that are not local and files that give no picture both land in `others`, so the
        // two counts add up to the number of URLs.
        if (picture)
            files.pictures.append(*picture);
        else
            ++files.others;
    }
    return files;
}

QStringList refusedFiles(const QMimeData &source)
{
    QStringList refused;
    const QList<QUrl> urls = source.urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        // Folders must leave here, as isFile() is false for them too and they would be reported as
        // a pipe or device.
        if (!info.exists() || info.isDir())
            continue;
        // The size is looked at only for regular files. Shifting the limit by 20 words it in units
        // of 1048576 bytes, so 10485760 would read as 10.
        if (!info.isFile())
            refused.append(vx::localized(QStringLiteral("\u201c%1\u201d is no regular file but a "
                                                        "pipe, a device or a socket."))
                               .arg(info.fileName()));
        else if (info.size() > vx::LargestPictureFile)
            refused.append(
                vx::localized(QStringLiteral("\u201c%1\u201d is larger than %2 MB, "
                                             "the most a picture of a text may be."))
                    .arg(info.fileName(), QString::number(vx::LargestPictureFile >> 20)));
    }
    return refused;
}

vx::AttributedString asText(const QList<vx::TextAttachment> &pictures, vx::Attributes attributes)
{
    vx::AttributedString text;
    for (const vx::TextAttachment &picture : pictures) {
        // `attributes` is the function's own copy, and each insert replaces the previous picture,
        // so every attachment character carries just its own beside the caller's attributes. An
        // empty list gives empty text.
        attributes.insert(
            QString::fromLatin1(vx::AttachmentAttributeName), QVariant::fromValue(picture));
        text.append(vx::AttributedString(QString(QChar(vx::AttachmentCharacter)), attributes));
    }
    return text;
}

} // namespace PastedPictures
