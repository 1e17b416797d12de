/*
 * Searches the data folders for plug-in packages, opens each one's library and keeps one object
 * per step identifier, which cleaning runs look up. loadActionPlugins drives the work: the folder
 * walk gives paths, each path is checked and turned into a bundle with an open library and a
 * factory function, and the record in that bundle's Info.plist names the class to create. The
 * mutex guards only the table of objects, so lookups may come from other threads, while the list
 * of bundles has no lock and belongs to the loading thread.
 */
#include "src/engine/plugins/enginepluginmanager.h"

#include "common/foundation/dictionaryutilities.h"
#include "common/foundation/supportfolder.h"
#include "platform/core/contenttypes.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>

namespace
{

const QString apiVersionKey = QStringLiteral("VXActionPluginAPIVersion");
const QString pluginInfoKey = QStringLiteral("VXActionPluginInfo");
const QString executableKey = QStringLiteral("CFBundleExecutable");
const QString identifierKey = QStringLiteral("identifier");
const QString typeKey = QStringLiteral("type");
const QString classKey = QStringLiteral("class");

bool isActionPlugin(const QString &type)
{
    return vx::ContentTypes::conformsTo(type, QString::fromLatin1(vx::ContentTypes::ActionPlugin));
}

// Any folder the type table knows as a package or bundle (a plug-in, a rich-text folder, ...).
bool isPackage(const QString &type)
{
    return type != QString::fromLatin1(vx::ContentTypes::Folder)
        && (vx::ContentTypes::conformsTo(type, QString::fromLatin1(vx::ContentTypes::Package))
            || vx::ContentTypes::conformsTo(type, QStringLiteral("com.apple.bundle")));
}

// Walks a folder in name order, without hidden entries, collecting plug-ins and descending
// into ordinary folders only. Symbolic links to folders are not followed into, so a link
// cycle cannot trap the walk; a link that names a plug-in is taken.
void collectPlugins(const QString &folder, QStringList &found)
{
    // A folder that does not exist gives an empty list, so a search folder nobody has created adds
    // nothing and needs no test.
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.filePath();
        const QString type = vx::ContentTypes::typeForFile(path);
        // Tested before the folder case, so a plug-in is taken whole and its own contents are not
        // walked.
        if (isActionPlugin(type))
            found.append(path);
        else if (entry.isDir() && !entry.isSymLink() && !isPackage(type))
            collectPlugins(path, found);
    }
}

} // namespace

EnginePluginManager &EnginePluginManager::shared()
{
    static EnginePluginManager manager;
    return manager;
}

QStringList EnginePluginManager::pluginFolders()
{
    QStringList folders;
    for (const QString &dataFolder :
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(dataFolder + QLatin1Char('/') + DirectoryLocations::FolderName);
    return folders;
}

QStringList EnginePluginManager::allBundles() const
{
    QStringList found;
    for (const QString &folder : pluginFolders())
        collectPlugins(folder, found);
    return found;
}

void EnginePluginManager::loadActionPlugins()
{
    {
        // Released before the loop, because addActionPluginItem takes the same non-recursive mutex
        // and would deadlock. Until a plug-in is registered again, lookups for it answer null.
        const std::lock_guard lock(m_dictionaryLock);
        m_pluginDictionary.clear();
    }
    for (const QString &path : allBundles()) {
        std::optional<Bundle> bundle = loadBundle(path);
        if (!bundle)
            continue;
        // Stored before registration, so the bundle stays listed even when no object comes of it.
        // Old entries remain: loading the same two plug-ins twice leaves four.
        m_bundleObjs.append(*bundle);
        addActionPluginItem(*bundle, bundle->info.value(pluginInfoKey).toMap());
    }
}

std::optional<EnginePluginManager::Bundle> EnginePluginManager::loadBundle(
    const QString &path) const
{
    vx::Error error;
    const QVariant info
        = vx::PropertyList::readFile(path + QStringLiteral("/Contents/Info.plist"), &error);
    // Catches both a file that cannot be read and one holding something other than a dictionary;
    // the error's domain tells them apart for the log.
    if (info.typeId() != QMetaType::QVariantMap) {
        const QString reason = error.domain.isEmpty() ? QStringLiteral("not a dictionary")
                                                      : error.localizedDescription();
        vx::log(
            "Action plug-in %@ skipped: Contents/Info.plist is not readable (%@)", path, reason);
        return std::nullopt;
    }
    Bundle bundle { path, info.toMap(), nullptr, nullptr };

    const qint64 version = DictionaryUtilities::integerForKey(bundle.info, apiVersionKey);
    // Older and newer versions are refused alike, and before the library is opened, so no code
    // built for another interface gets to run.
    if (version != VXActionPluginCurrentAPIVersion) {
        vx::log("Action plug-in %@ skipped: interface version %@ is not %d", path,
            bundle.info.value(apiVersionKey), VXActionPluginCurrentAPIVersion);
        return std::nullopt;
    }
    if (bundle.info.value(pluginInfoKey).typeId() != QMetaType::QVariantMap) {
        vx::log("Action plug-in %@ skipped: no %@ dictionary", path, pluginInfoKey);
        return std::nullopt;
    }

    // The library must lie inside the plug-in: a name with a folder in it is refused.
    const QString executable = DictionaryUtilities::stringForKey(bundle.info, executableKey);
    // "lib/a.so" has the file name "a.so"; the two differ, so it is refused. ".." equals its own
    // file name and needs a separate test. "." passes here but fails the isFile test below, being
    // a folder.
    if (executable.isEmpty() || executable != QFileInfo(executable).fileName()
        || executable == QLatin1String("..")) {
        vx::log("Action plug-in %@ skipped: %@ does not name a library file", path, executableKey);
        return std::nullopt;
    }
    const QString libraryPath = path + QStringLiteral("/Contents/Linux/") + executable;
    if (!QFileInfo(libraryPath).isFile()) {
        vx::log("Action plug-in %@ skipped: its library %@ is missing", path, libraryPath);
        return std::nullopt;
    }
    // Every symbol is resolved now, so a library built against something missing fails here
    // instead of in the middle of a cleaning run.
    bundle.library = std::make_shared<QLibrary>(libraryPath);
    bundle.library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!bundle.library->load()) {
        vx::log("Action plug-in %@ skipped: its library does not load (%@)", path,
            bundle.library->errorString());
        return std::nullopt;
    }
    // Resolving gives a bare address: that the function has the expected signature rests on the
    // version test above.
    bundle.factory = reinterpret_cast<VXActionPluginFactory>(
        bundle.library->resolve(VXActionPluginFactoryName));
    if (!bundle.factory) {
        vx::log("Action plug-in %@ skipped: its library has no %@ function", path,
            VXActionPluginFactoryName);
        return std::nullopt;
    }
    return bundle;
}

void EnginePluginManager::addActionPluginItem(const Bundle &bundle, const QVariantMap &item)
{
    const QString identifier = DictionaryUtilities::stringForKey(item, identifierKey);
    if (identifier.isEmpty()) {
        vx::log("plugin validation failed: %@", QVariant(item));
        return;
    }
    if (DictionaryUtilities::stringForKey(item, typeKey) != QLatin1String("class"))
        return;

    const QString className = DictionaryUtilities::stringForKey(item, classKey);
    std::shared_ptr<VXActionPlugin> object;
    if (bundle.factory && !className.isEmpty()) {
        try {
            // The shared pointer takes ownership of the object. The name's bytes live only until
            // this statement ends, so a factory that keeps the name must copy it. A throw counts
            // as no object, so the remaining plug-ins still load.
            object.reset(bundle.factory(className.toUtf8().constData()));
        } catch (...) {
            object.reset();
        }
    }
    if (!object) {
        vx::log("Action plug-in %@ skipped: it makes no object of class \"%@\"", bundle.path,
            className);
        return;
    }
    // Set before the object enters the table, so no other thread can find it without its parent.
    // Plug-in code runs before the lock is taken and may itself look up plug-ins.
    object->setEngineParent(this);
    const std::lock_guard lock(m_dictionaryLock);
    m_pluginDictionary.insert(identifier, std::move(object));
}

std::shared_ptr<VXActionPlugin> EnginePluginManager::pluginActionForIdentifier(
    const QString &identifier) const
{
    const std::lock_guard lock(m_dictionaryLock);
    return m_pluginDictionary.value(identifier);
}
