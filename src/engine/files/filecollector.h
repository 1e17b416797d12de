#pragma once

#include "common/foundation/foldersweeper.h"

#include <QList>
#include <QStringList>

#include <utility>

// Gathers the files a file-cleaning run works on from a list of file and folder paths: files
// whose content type conforms to one of the accepted types, and, among the files named
// directly, those whose extension is accepted. Folders are swept (links are not followed); a
// package of an accepted type (an RTFD) is collected as one file and not entered, a package of
// another type is entered like a folder. The hidden files and folders of writes in progress
// (vx::isWriteInProgressName) are passed over.
class FileCollector : public FolderSweeperDelegate
{
public:
    FileCollector() = default;

    // Replace the accepted extensions (compared in lower case) and content types; an empty
    // list accepts nothing by that rule.
    void setExtensions(const QStringList &extensions);
    void setUTITypes(const QStringList &types);
    const QStringList &extensionList() const { return m_extensionList; }
    const QStringList &utiArray() const { return m_utiArray; }

    // True when the type conforms to an accepted type.
    bool matchesType(const QString &type) const;

    QStringList collectFiles(const QStringList &paths, const QStringList &types);
    // The collected paths in the order found. Overlapping paths give repeated entries;
    // paths where nothing exists are passed over.
    QStringList collectFiles(const QStringList &paths);

    // What the last collectFiles found besides: for each collected path whether it was found
    // inside a folder (rather than named directly); the paths named directly that gave nothing
    // (nothing there, or a file of no accepted type or extension); and for each folder named,
    // how many files inside it were passed over for their type.
    const QList<bool> &fromFolders() const { return m_fromFolders; }
    const QStringList &notCollected() const { return m_notCollected; }
    const QList<std::pair<QString, qsizetype>> &passedOverInFolders() const { return m_passedOver; }

    bool sweeperShouldProcessObject(FolderSweeper &sweeper, const FileRef &ref, const QString &name,
        const CatalogInfo &info, bool isFolder) override;

private:
    bool matchesExtension(const QString &path) const;

    QStringList m_extensionList;
    QStringList m_utiArray;
    QStringList m_collection;
    QList<bool> m_fromFolders;
    QStringList m_notCollected;
    QList<std::pair<QString, qsizetype>> m_passedOver;
    qsizetype m_passedOverHere = 0; // in the folder being swept
};
