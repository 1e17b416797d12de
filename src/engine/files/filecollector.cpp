#include "src/engine/files/filecollector.h"

#include "platform/core/atomicfile.h"
#include "platform/core/contenttypes.h"

#include <QFileInfo>

void FileCollector::setExtensions(const QStringList &extensions)
{
    // Files are compared by their lower-cased extension, so the list is kept that way too:
    // an entry typed "MD" still accepts notes.md.
    m_extensionList.clear();
    for (const QString &extension : extensions)
        m_extensionList.append(extension.toLower());
}

void FileCollector::setUTITypes(const QStringList &types)
{
    m_utiArray = types;
}

bool FileCollector::matchesType(const QString &type) const
{
    for (const QString &accepted : m_utiArray) {
        if (vx::ContentTypes::conformsTo(type, accepted))
            return true;
    }
    return false;
}

QStringList FileCollector::collectFiles(const QStringList &paths, const QStringList &types)
{
    setUTITypes(types);
    return collectFiles(paths);
}

QStringList FileCollector::collectFiles(const QStringList &paths)
{
    m_collection.clear();
    m_fromFolders.clear();
    m_notCollected.clear();
    m_passedOver.clear();
    FolderSweeper sweeper;
    sweeper.setDelegate(this);
    sweeper.setFollowsLinks(false);
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            m_notCollected.append(path);
            continue;
        }
        if (info.isDir()) {
            // A package of an accepted type named directly is one document, as it is when
            // met inside a folder: sweeping it would clean its inner files on their own and
            // tear the package apart.
            const QString type = vx::ContentTypes::typeForFile(path);
            const bool package = vx::ContentTypes::conformsTo(
                type, QString::fromLatin1(vx::ContentTypes::Package));
            if (package && matchesType(type)) {
                m_collection.append(path);
                m_fromFolders.append(false);
                continue;
            }
            // Failures inside the tree only leave items out.
            m_passedOverHere = 0;
            sweeper.sweepFolder(path, 0, nullptr);
            if (m_passedOverHere > 0)
                m_passedOver.append({ path, m_passedOverHere });
            continue;
        }
        if (matchesType(vx::ContentTypes::typeForFile(path)) || matchesExtension(path)) {
            m_collection.append(path);
            m_fromFolders.append(false);
        } else {
            m_notCollected.append(path);
        }
    }
    return m_collection;
}

bool FileCollector::matchesExtension(const QString &path) const
{
    return m_extensionList.contains(QFileInfo(path).suffix().toLower());
}

bool FileCollector::sweeperShouldProcessObject(FolderSweeper &sweeper, const FileRef &ref,
    const QString &name, const CatalogInfo &info, bool isFolder)
{
    Q_UNUSED(info)
    // What a writer is putting in place here (a batch writing into this folder, an editor
    // saving) is nobody's document: half-made, and gone once the write ends.
    if (vx::isWriteInProgressName(name, isFolder))
        return false;
    const QString path = sweeper.pathForRef(&ref);
    if (isFolder && !(sweeper.itemFlagsForRef(&ref) & FolderSweeper::ItemIsPackage))
        return true;
    const QString type = vx::ContentTypes::typeForFile(path);
    if (type.isEmpty()) {
        m_passedOverHere += isFolder ? 0 : 1;
        return false;
    }
    if (matchesType(type)) {
        m_collection.append(path);
        m_fromFolders.append(true);
        // An accepted package is not entered.
        return !isFolder;
    }
    m_passedOverHere += isFolder ? 0 : 1;
    return isFolder;
}
