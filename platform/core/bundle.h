#pragma once

#include <QMutex>
#include <QString>
#include <QVariantMap>

namespace vx
{

// The running deliverable: where its resources are and who it is.
//
// Resources are looked for under $VERMILOX_RESOURCES when that names a folder, otherwise in
// "share/vermilox" beside the executable's folder (the build tree and an installed prefix
// have the same layout). The information dictionary is "Info/<executable>.plist" among the
// resources when present (read again when the resources move), and anything the
// deliverable's main sets on top of it.
class Bundle
{
public:
    static Bundle &main();

    QString resourcePath() const;
    // The path of "<subdirectory>/<name>.<type>" among the resources, or an empty string.
    QString pathForResource(
        const QString &name, const QString &type = {}, const QString &subdirectory = {}) const;
    // The same for a resource the build makes (the PDF manuals): when $VERMILOX_RESOURCES
    // names the source resources, which hold no such file, the one in "share/vermilox" beside
    // the executable's folder.
    QString pathForBuiltResource(
        const QString &name, const QString &type = {}, const QString &subdirectory = {}) const;

    QVariantMap infoDictionary() const;
    QVariant objectForInfoDictionaryKey(const QString &key) const;

    // "CFBundleIdentifier", falling back to the application name.
    QString identifier() const;
    // "CFBundleName", falling back to the application name.
    QString name() const;
    // The product's name for people to read in titles: "CFBundleDisplayName", falling back to
    // name().
    QString displayName() const;
    // "CFBundleShortVersionString" and "CFBundleVersion", falling back to the application version.
    QString shortVersion() const;
    QString version() const;

    // For a deliverable's main and for tests and tools.
    void setIdentifier(const QString &identifier);
    void setInfoValue(const QString &key, const QVariant &value);

private:
    Bundle() = default;
    void loadInfoLocked() const;

    mutable QMutex m_mutex;
    mutable QString m_infoPath; // the file m_info was read from
    mutable QVariantMap m_info;
    QVariantMap m_overrides;
};

} // namespace vx
