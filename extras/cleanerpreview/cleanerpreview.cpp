#include "extras/cleanerpreview/cleanerpreview.h"

#include "model/cleanerfile.h"
#include "platform/core/bundle.h"
#include "platform/core/contenttypes.h"
#include "platform/core/error.h"
#include "platform/core/propertylist.h"
#include "src/editor/formatter/cleanertextformatter.h"

#include <QFileInfo>

namespace CleanerPreview
{

namespace
{
    const QString QuicklookDataKey = QStringLiteral("quicklookData");
    const QString VersionKey = QStringLiteral("version");

    // The document as a dictionary, or nothing when it is not one or cannot be read; then
    // *reason says why the file could not be read, as the application says it (a file too
    // large, one that cannot be opened), and stays empty for a file read that holds no
    // document.
    std::optional<QVariantMap> readDocument(const QString &path, QString *reason = nullptr)
    {
        if (!QFileInfo(path).isFile())
            return std::nullopt;
        vx::Error error;
        const std::optional<QByteArray> bytes
            = VXCleanerFile::readWhole(path, MaximumDocumentSize, &error);
        if (!bytes) {
            if (reason)
                *reason = error.localizedDescription();
            return std::nullopt;
        }
        const QVariant value = vx::PropertyList::read(*bytes, &error);
        if (error || value.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return value.toMap();
    }

    // A version stored as a number or a numeric string; -1 for anything else.
    qint64 versionOf(const QVariantMap &document)
    {
        const QVariant value = document.value(VersionKey);
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QString: {
            bool ok = false;
            const qint64 version = value.toLongLong(&ok);
            return ok ? version : -1;
        }
        default:
            return -1;
        }
    }

    Preview unreadable(const QString &path, const QString &reason = QString())
    {
        QString text = QStringLiteral("\u201c%1\u201d cannot be read as a cleaner document.\n")
                           .arg(QFileInfo(path).fileName());
        if (!reason.isEmpty())
            text += reason + u'\n';
        return { Preview::Kind::Unreadable, text.toUtf8() };
    }

} // namespace

Preview previewForFile(const QString &path, const QString &contentType)
{
    QString reason;
    const std::optional<QVariantMap> document = readDocument(path, &reason);
    if (!document)
        return unreadable(path, reason);

    // Only real PDF data is handed on as PDF; anything else stored under the key would be shown
    // to a PDF viewer as garbage, so the document falls through to its text.
    const QVariant stored = document->value(QuicklookDataKey);
    if (stored.typeId() == QMetaType::QByteArray && stored.toByteArray().startsWith("%PDF"))
        return { Preview::Kind::Pdf, stored.toByteArray() };

    if (contentType == QLatin1String(vx::ContentTypes::Cleaner)
        && versionOf(*document) == CurrentVersion)
        return { Preview::Kind::PlainText,
            CleanerTextFormatter::formatRecipackDictionary(*document).toUtf8() };

    vx::Error error;
    const QByteArray source
        = vx::PropertyList::write(*document, vx::PropertyList::Format::Xml, &error);
    if (error || source.isEmpty())
        return unreadable(path);
    return { Preview::Kind::PlainText, source };
}

QString thumbnailNameForFile(const QString &path, const QString &contentType)
{
    if (contentType == QLatin1String(vx::ContentTypes::Recipack))
        return QStringLiteral("vx5cleaner");
    if (contentType == QLatin1String(vx::ContentTypes::Cleaner)) {
        const std::optional<QVariantMap> document = readDocument(path);
        if (document && versionOf(*document) == PreviousVersion)
            return QStringLiteral("vx6cleaner");
    }
    return QStringLiteral("vx7cleaner");
}

QImage thumbnailImage(const QString &name, int maximumSize)
{
    const QString path = vx::Bundle::main().pathForResource(name, QStringLiteral("png"));
    QImage image;
    if (path.isEmpty() || !image.load(path, "PNG") || maximumSize < 1)
        return {};
    if (image.width() > maximumSize || image.height() > maximumSize)
        image
            = image.scaled(maximumSize, maximumSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace CleanerPreview
