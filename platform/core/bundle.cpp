/*
 * Finds the resources folder, builds paths into it and answers who the running program is. The
 * identity getters all go through infoDictionary(), which reads the property list on demand, lays
 * the values set at run time over it and returns a copy. One mutex guards the cached dictionary
 * and those values; the path lookups take no lock, which is why they can be called while it is
 * held.
 */
#include "platform/core/bundle.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vx
{

namespace
{

    QString executablePath()
    {
        // Qt knows the path only once an application object exists; before that the Linux /proc
        // link gives it.
        if (QCoreApplication::instance())
            return QCoreApplication::applicationFilePath();
        return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    }

    QString applicationName()
    {
        if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
            return QCoreApplication::applicationName();
        return QFileInfo(executablePath()).fileName();
    }

    QString applicationVersion()
    {
        return QCoreApplication::instance() ? QCoreApplication::applicationVersion() : QString();
    }

} // namespace

Bundle &Bundle::main()
{
    static Bundle bundle;
    return bundle;
}

namespace
{

    QString resourcesBesideExecutable()
    {
        const QString beside
            = QFileInfo(executablePath()).absolutePath() + QStringLiteral("/../share/vermilox");
        // The path has to be cleaned, because resourceUnder() compares it as a prefix with a
        // cleaned path: /opt/x/bin/../share/vermilox becomes /opt/x/share/vermilox.
        return QFileInfo(beside).isDir() ? QDir::cleanPath(beside) : QString();
    }

    QString resourceUnder(
        const QString &root, const QString &name, const QString &type, const QString &subdirectory)
    {
        // With an empty root the path built below would start at the root of the file system.
        if (root.isEmpty() || name.isEmpty())
            return {};
        QString relative = subdirectory.isEmpty() ? name : subdirectory + QLatin1Char('/') + name;
        if (!type.isEmpty())
            relative += QLatin1Char('.') + type;
        // Resource names come from code, but never let one climb out of the resources.
        const QString path = QDir::cleanPath(root + QLatin1Char('/') + relative);
        // The slash belongs to the comparison: without it a sibling folder whose name merely
        // begins with the root's name would pass.
        if (!path.startsWith(root + QLatin1Char('/')) || !QFileInfo::exists(path))
            return {};
        return path;
    }

} // namespace

QString Bundle::resourcePath() const
{
    // Read at each call, so a changed variable takes effect at the next lookup. A value that names
    // no folder is ignored.
    const QString fromEnvironment = qEnvironmentVariable("VERMILOX_RESOURCES");
    if (!fromEnvironment.isEmpty() && QFileInfo(fromEnvironment).isDir())
        return QDir(fromEnvironment).absolutePath();
    return resourcesBesideExecutable();
}

QString Bundle::pathForResource(
    const QString &name, const QString &type, const QString &subdirectory) const
{
    return resourceUnder(resourcePath(), name, type, subdirectory);
}

QString Bundle::pathForBuiltResource(
    const QString &name, const QString &type, const QString &subdirectory) const
{
    const QString found = pathForResource(name, type, subdirectory);
    return found.isEmpty() ? resourceUnder(resourcesBesideExecutable(), name, type, subdirectory)
                           : found;
}

// The caller holds m_mutex, which is not recursive, so nothing called from here may go through
// infoDictionary() or its getters.
void Bundle::loadInfoLocked() const
{
    const QString path = pathForResource(
        QFileInfo(executablePath()).fileName(), QStringLiteral("plist"), QStringLiteral("Info"));
    // Only a changed path causes a read: a file edited in place is not read again. The path is
    // stored before reading, so a file that fails is logged once and leaves the dictionary empty
    // until the path changes.
    if (path == m_infoPath)
        return;
    m_infoPath = path;
    m_info.clear();
    if (path.isEmpty())
        return;
    Error error;
    const QVariant info = PropertyList::readFile(path, &error);
    if (info.typeId() == QMetaType::QVariantMap)
        m_info = info.toMap();
    else
        log("Cannot read bundle information %@: %@", path,
            error ? error.localizedDescription() : QStringLiteral("not a dictionary"));
}

QVariantMap Bundle::infoDictionary() const
{
    QMutexLocker lock(&m_mutex);
    loadInfoLocked();
    QVariantMap info = m_info;
    // On equal keys the inserted map wins, so overrides hide the file's values in this copy while
    // m_info stays as read.
    info.insert(m_overrides);
    return info;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString &key) const
{
    return infoDictionary().value(key);
}

QString Bundle::identifier() const
{
    const QString id = objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
    return id.isEmpty() ? applicationName() : id;
}

QString Bundle::name() const
{
    const QString n = objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    return n.isEmpty() ? applicationName() : n;
}

QString Bundle::displayName() const
{
    const QString n = objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
    return n.isEmpty() ? name() : n;
}

QString Bundle::shortVersion() const
{
    const QString v
        = objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
    return v.isEmpty() ? applicationVersion() : v;
}

QString Bundle::version() const
{
    const QString v = objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
    return v.isEmpty() ? applicationVersion() : v;
}

void Bundle::setIdentifier(const QString &identifier)
{
    setInfoValue(QStringLiteral("CFBundleIdentifier"), identifier);
}

void Bundle::setInfoValue(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    // An invalid value takes the override away, and the file's value, if there is one, shows
    // again.
    if (value.isValid())
        m_overrides.insert(key, value);
    else
        m_overrides.remove(key);
}

} // namespace vx
