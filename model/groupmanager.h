#pragma once

#include "model/vxgrouplist.h"
#include "platform/core/notificationcenter.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class CustomCleanerStore;
class VXDatabase;
class VXTokenRegistry;

// Posted on the local centre after every rebuild of the lists (no object; the user info is
// the lists dictionary).
inline const QString VXGroupManagerUpdatedNotification
    = QStringLiteral("VXGroupManagerUpdatedNotification");
// Posted on the local centre by the group editor after it changed the entries of a group.
inline const QString VXEditorGroupsChangedNotification
    = QStringLiteral("VXEditorGroupsChangedNotification");

// The main application's authority on groups: the built-in groups ("Library", the groups of
// the "builtin_groups" resource, ":Custom"), rebuilt from the action registry, the resource
// and the custom-cleaner store, and the user's own groups, stored in the data package as
// "groups.plist". Every change rebuilds one lists dictionary, writes it as the shared list
// file and announces it locally and to the other processes.
//
// Main thread only.
class GroupManager
{
public:
    // The row deleteGroupAtIndex() answers when no group is left to select.
    static constexpr qsizetype NoRow = -1;

    // The single instance over the shared data store, the shared custom-cleaner store and the
    // registry the engine installed (VXTokenRegistry::install) before its first use.
    static GroupManager &sharedManager();

    // Reads the user groups from the data store and rebuilds (so the shared list file is
    // written and the change announced). A null registry offers no tokens.
    GroupManager(VXDatabase &database, CustomCleanerStore &cleaners,
        std::shared_ptr<VXTokenRegistry> registry);
    ~GroupManager();
    GroupManager(const GroupManager &) = delete;
    GroupManager &operator=(const GroupManager &) = delete;

    // Rebuilds the built-in groups and the lists dictionary; when they changed (or the shared
    // list file is missing) writes the file and announces the change to other processes. This
    // process is told every time. The data package's waiting changes are written first: the
    // file never names a cleaner the package on disk does not hold (while the package cannot
    // be written, the file waits, and goes out after the next write that succeeds).
    void resetLists();
    // User groups = the groups stored under "groups.plist" (whatever its version), then
    // resetLists().
    void readFromDatabase();
    // The registry rebuilds its custom cleaners, then resetLists().
    void editorChangedGroups();
    void notifyGroupsChanged();
    // Writes the lists dictionary to the shared list file atomically; false when it failed
    // (logged).
    bool updateListDatabase();
    // The shared list file in the Application Support folder (created when missing).
    static QString listFilePath();

    QVariantMap listsDictionary() const { return m_lists; }
    QVariantList masterList() const { return m_masterList; }
    QVariantMap reverseTokenDictionary() const;
    const QString &cmmGroup() const { return m_cmmGroup; }

    // Names, hidden ones included.
    QStringList allGroupNames() const;
    QStringList builtinGroupNames() const;
    QStringList userCreatedGroupNames() const;
    // The built-in group of that name, else the user group (without regard to case); null.
    VXGroupPtr namedGroup(const QString &name) const;
    VXGroupPtr vxGroupNamed(const QString &name) const { return namedGroup(name); }
    QStringList namedList(const QString &name) const;
    QStringList textEncodingList() const;
    VXGroupPtr synthesizedCustomCleanerGroup() const;

    // The user groups: one list kept for the life of the manager.
    const VXGroupListPtr &userCreatedGroups() const { return m_userGroups; }
    qsizetype groupCount() const { return m_userGroups->count(); }
    VXGroupPtr groupAtIndex(qsizetype index) const;

    // Each of these changes the user groups and ends with resetLists().
    qsizetype addNewGroup();
    // NoRow for an index outside the user groups.
    qsizetype duplicateGroupAtIndex(qsizetype index);
    // The row to select next: the same index, the new last row when the last was removed, or
    // NoRow when no group is left.
    qsizetype deleteGroupAtIndex(qsizetype index);
    // Refused with a beep (false) when a user group already has exactly that name, itself
    // included.
    bool renameGroupAtIndex(qsizetype index, const QString &newName);
    void moveGroupsFromIndexes(const RQIndexSet &indexes, qsizetype toIndex);
    void sortGroups(bool descending);
    void importGroupFromArrayOfDictionaries(const QVariantList &dictionaries);
    void importGroupFromDictionary(const QVariantMap &dictionary);

private:
    void rebuildBuiltinGroups(const QStringList &customCleaners);
    QVariantMap groupDictionary(const VXGroup &group, const QVariantMap &tokenInfo) const;
    void storeToDatabase();
    // Writes the shared list file and tells the other programs.
    void publishLists();
    // A user group was made, changed or removed: kept on disk soon, and the lists rebuilt.
    void userGroupsChanged();
    bool isValidIndex(qsizetype index) const { return index >= 0 && index < groupCount(); }

    VXDatabase &m_database;
    CustomCleanerStore &m_cleaners;
    std::shared_ptr<VXTokenRegistry> m_registry;
    VXGroupListPtr m_builtinGroups = VXGroupList::defaultGroupList();
    VXGroupListPtr m_userGroups = VXGroupList::defaultGroupList();
    // Stored entries that are not group dictionaries, written back as they were.
    QVariantList m_unreadableEntries;
    QVariantList m_masterList;
    QVariantMap m_lists;
    QString m_cmmGroup = QStringLiteral(":Standard");
    QList<vx::NotificationCenter::Token> m_observers;
    // The lists changed while the data package could not be written: the file waits.
    bool m_listsWaitForDisk = false;
};
