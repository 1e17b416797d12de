#pragma once

#include "src/engine/plugins/vxactionplugin.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class QLibrary;

// Finds the action plug-ins users install (see vxactionplugin.h for their layout), loads those
// written against interface version 2, creates one plug-in object for each and keeps them by
// step identifier. A cleaner step whose identifier has no step class of its own runs the object
// registered here (PluginAction); the cleaner editor asks for the same object.
//
// A plug-in that cannot be used is skipped with a line in the system log, but for a record
// whose "type" is not "class", which is meant for another kind of host and skipped silently.
//
// Main thread only, but for the first creation of the shared manager.
class EnginePluginManager
{
public:
    // One loaded plug-in folder: where it is, its Info.plist and its library's factory.
    struct Bundle {
        QString path;
        QVariantMap info;
        std::shared_ptr<QLibrary> library;
        VXActionPluginFactory factory = nullptr;
    };

    static EnginePluginManager &shared();

    // The folders searched, in order: the "Vermilox" folder under $XDG_DATA_HOME (the user's
    // Application Support folder), then under each entry of $XDG_DATA_DIRS.
    static QStringList pluginFolders();

    // Forgets the registered objects, then finds, loads and registers every plug-in again. A
    // later plug-in with the same identifier replaces an earlier one.
    void loadActionPlugins();

    // The object registered under a step identifier, or null.
    std::shared_ptr<VXActionPlugin> pluginActionForIdentifier(const QString &identifier) const;

    // The plug-in folders found, in search order (folder by folder, names sorted within one);
    // plug-ins inside another plug-in are not looked for. The same plug-in found under two
    // search folders is listed twice.
    QStringList allBundles() const;

    // Checks a registration record of a loaded bundle and registers one object for it.
    void addActionPluginItem(const Bundle &bundle, const QVariantMap &item);

    // Every bundle loaded so far; it only grows, as code is never unloaded.
    const QList<Bundle> &bundleObjs() const { return m_bundleObjs; }

private:
    EnginePluginManager() = default;

    // The bundle at the path with its library loaded, or nothing (and a log line).
    std::optional<Bundle> loadBundle(const QString &path) const;

    // Runs of any thread look objects up while the main thread may load the plug-ins again.
    mutable std::mutex m_dictionaryLock;
    QHash<QString, std::shared_ptr<VXActionPlugin>> m_pluginDictionary;
    QList<Bundle> m_bundleObjs;
};
