/*
 * Turns the window icon into PNG bytes with their hash and size. applicationIcon() holds the mutex
 * for the whole lookup and caches only a successful capture, while fetchApplicationIcon() does the
 * work without touching either.
 */
#include "crashreporting/flgicon.h"

#include "crashreporting/flghost.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QThread>

FLGIcon::FLGIcon(const QByteArray &data, const QSizeF &size, bool prerendered)
    : FLGIcon(data, FLGHashBytes(data), size, prerendered)
{
}

FLGIcon::FLGIcon(
    const QByteArray &data, const QString &dataHash, const QSizeF &size, bool prerendered)
    : m_data(data)
    , m_dataHash(dataHash)
    , m_size(size)
    , m_prerendered(prerendered)
{
}

std::optional<FLGIcon> FLGAppIconController::applicationIcon()
{
    const QMutexLocker locker(&m_mutex);
    if (!m_cachedAppIcon)
        m_cachedAppIcon = fetchApplicationIcon();
    return m_cachedAppIcon;
}

std::optional<FLGIcon> FLGAppIconController::fetchApplicationIcon()
{
    QCoreApplication *application = QCoreApplication::instance();
    // The cast also gives null when no application exists, so thread() is not reached through a
    // null pointer.
    if (!qobject_cast<QGuiApplication *>(application)
        || QThread::currentThread() != application->thread())
        return std::nullopt;
    const QIcon icon = QGuiApplication::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    if (icon.isNull() || sizes.isEmpty())
        return std::nullopt;
    QSize largest = sizes.first();
    // The strict comparison keeps the first of several sizes with equal area; of 16x16, 64x64 and
    // 32x32 it picks 64x64.
    for (const QSize &size : sizes)
        if (size.width() * size.height() > largest.width() * largest.height())
            largest = size;
    const QImage image = icon.pixmap(largest).toImage();
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return FLGIcon(png, QSizeF(largest), true);
}
