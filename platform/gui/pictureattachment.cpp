/*
 * Turns picture bytes into a named PNG or JPEG attachment. pictureFromFile checks and reads a file
 * within the size limit, then passes its bytes and name to pictureAttachment, which tells the kind
 * from the data, not the extension. A failure at any step gives no attachment.
 */
#include "platform/gui/pictureattachment.h"

#include "platform/core/imagesize.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace vx
{

std::optional<TextAttachment> pictureAttachment(const QByteArray &data, const QString &fileName)
{
    QString name = QFileInfo(fileName).fileName();
    // A name such as ".png" has an empty base too and is replaced whole.
    if (QFileInfo(name).completeBaseName().isEmpty())
        name = QStringLiteral("Picture");
    if (imageKind(data) != ImageKind::None) {
        if (!imageHeaderSize(data))
            return std::nullopt;
        // An extension already there stays, even one that does not match the data.
        if (QFileInfo(name).suffix().isEmpty())
            name += imageKind(data) == ImageKind::Png ? QStringLiteral(".png")
                                                      : QStringLiteral(".jpg");
        return TextAttachment { name, data };
    }
    // Qt's reader refuses an image whose pixels would take more memory than its limit.
    const QImage image = QImage::fromData(data);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return std::nullopt;
    // Just the last extension is replaced: "scan.v2.bmp" becomes "scan.v2.png".
    return TextAttachment { QFileInfo(name).completeBaseName() + QStringLiteral(".png"), png };
}

std::optional<TextAttachment> pictureFromFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > LargestPictureFile)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read no further than the limit, whatever the file has grown to since.
    const QByteArray data = file.read(LargestPictureFile + 1);
    // The one extra byte requested tells a file over the limit from one exactly at it, which is
    // accepted.
    if (data.size() > LargestPictureFile)
        return std::nullopt;
    return pictureAttachment(data, info.fileName());
}

} // namespace vx
