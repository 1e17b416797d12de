#pragma once

#include <QByteArray>
#include <QMutex>
#include <QSizeF>
#include <QString>

#include <optional>

// The application icon as sent with the app configuration: PNG data and its SHA-1.
class FLGIcon
{
public:
    FLGIcon(const QByteArray &data, const QSizeF &size, bool prerendered = true);
    FLGIcon(const QByteArray &data, const QString &dataHash, const QSizeF &size, bool prerendered);

    QByteArray data() const { return m_data; }
    QString dataHash() const { return m_dataHash; }
    QSizeF size() const { return m_size; }
    bool prerendered() const { return m_prerendered; }

    double surfaceArea() const { return m_size.width() * m_size.height(); }
    bool isWithinMaxSurfaceArea() const { return surfaceArea() <= 1048576.0; }
    bool largerThanSize(const QSizeF &size) const
    {
        return surfaceArea() > size.width() * size.height();
    }

private:
    QByteArray m_data;
    QString m_dataHash;
    QSizeF m_size;
    bool m_prerendered;
};

// Captures the running application's icon once, on first use; without a GUI application or a
// window icon there is none, and the next request tries again. Pixmaps belong to the
// application's main thread: asked from another thread before the icon was captured, it
// answers none (the facade captures it at start, on the main thread).
class FLGAppIconController
{
public:
    std::optional<FLGIcon> applicationIcon();
    std::optional<FLGIcon> fetchApplicationIcon();

private:
    QMutex m_mutex;
    std::optional<FLGIcon> m_cachedAppIcon;
};
