/*
 * Keeps the built-in groups and the user's groups of tokens, and turns them into one map of lists
 * that other programs get as a property list file and a distributed notification. Changes to the
 * stored data, the custom cleaners or the groups lead to resetLists(), which rebuilds the built-in
 * groups and the whole map. The map is published only once waiting user data is on disk; when that
 * write fails, m_listsWaitForDisk holds the lists back until a later write succeeds. Code that
 * changes user groups must therefore mark the database as needing a write before it calls
 * resetLists().
 */
#include "model/groupmanager.h"

#include "common/foundation/supportfolder.h"
#include "common/foundation/textencodings.h"
#include "model/customcleanerstore.h"
#include "model/modelservices.h"
#include "model/modeltext.h"
#include "model/sharedlistfile.h"
#include "model/tokenregistry.h"
#include "model/vxdatabase.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/distributednotificationcenter.h"

#include <QFileInfo>

#include <utility>

namespace
{

using namespace VXSharedListFile;

// The version stored with the groups, and the highest one that readFromDatabase() takes.
constexpr qint64 StoredVersion = 1;
const QString CustomGroupName = QStringLiteral(":Custom");

// The groups of the "builtin_groups" resource: [{"name", "list"}], in file order.
QList<VXGroupPtr> resourceGroups()
{
    const QString path = vx::Bundle::main().pathForResource(
        QStringLiteral("builtin_groups"), QStringLiteral("plist"));
    if (path.isEmpty())
        return {};
    vx::Error error;
    const QVariant contents = vx::PropertyList::readFile(path, &error);
    // Anything but an array is logged and gives no resource groups; rebuildBuiltinGroups() still
    // makes the library and custom cleaner groups.
    if (contents.typeId() != QMetaType::QVariantList) {
        vx::log("The built-in groups cannot be read: %@", error);
        return {};
    }
    QList<VXGroupPtr> groups;
    for (const QVariant &entry : contents.toList()) {
        const QVariantMap group = entry.toMap();
        QStringList tokens;
        for (const QVariant &token : group.value(GroupListKey).toList())
            tokens.append(token.toString());
        groups.append(
            VXGroup::groupNamedUsingTokenList(group.value(GroupNameKey).toString(), tokens));
    }
    return groups;
}

// The names of the group dictionaries, in order; hidden names (a leading ".") only when all
// are asked for.
QStringList buildNamesList(const QVariantList &groups, bool showAll)
{
    // Positions in the result are not group indexes, because skipped groups leave no gap: for "A",
    // ".B" and "C" without showAll, "C" stands at 1 and not at 2.
    QStringList names;
    for (const QVariant &group : groups) {
        const QVariantMap dictionary = group.toMap();
        if (!dictionary.contains(GroupNameKey))
            continue;
        const QString name = dictionary.value(GroupNameKey).toString();
        if (!showAll && name.startsWith(u'.'))
            continue;
        names.append(name);
    }
    return names;
}

QVariantList dictionaries(const QList<QVariantMap> &maps)
{
    QVariantList list;
    list.reserve(maps.size());
    for (const QVariantMap &map : maps)
        list.append(map);
    return list;
}

} // namespace

GroupManager &GroupManager::sharedManager()
{
    // Created on the first call and never deleted, so the destructor does not run at exit, when
    // the objects it refers to may already be gone.
    static GroupManager *instance = new GroupManager(
        VXDatabase::sharedDB(), CustomCleanerStore::shared(), VXTokenRegistry::installed());
    return *instance;
}

// The database and the cleaner store are held by reference and must outlive the manager. The
// registry may be null; the lists are then built without its tokens.
GroupManager::GroupManager(
    VXDatabase &database, CustomCleanerStore &cleaners, std::shared_ptr<VXTokenRegistry> registry)
    : m_database(database)
    , m_cleaners(cleaners)
    , m_registry(std::move(registry))
{
    auto &center = vx::NotificationCenter::local();
    m_observers.append(center.addObserver(VXDatabaseDidReadNotification, &m_database,
        [this](const vx::Notification &) { readFromDatabase(); }));
    // Edits of the user groups only mark the database. The groups themselves are handed over here,
    // just before it writes, so one write takes in the edits made until then.
    m_observers.append(center.addObserver(VXDatabaseWillWriteNotification, &m_database,
        [this](const vx::Notification &) { storeToDatabase(); }));
    m_observers.append(center.addObserver(VXDatabaseUpdatedNotification, &m_database,
        [this](const vx::Notification &) { editorChangedGroups(); }));
    m_observers.append(center.addObserver(VXCustomCleanersChangedNotification, nullptr,
        [this](const vx::Notification &) { editorChangedGroups(); }));
    // The editor changed the contents of user groups: they are the person's, to be kept.
    m_observers.append(center.addObserver(
        VXEditorGroupsChangedNotification, nullptr, [this](const vx::Notification &) {
            // The mark has to come first: editorChangedGroups() ends in resetLists(), which writes
            // only what is marked and then publishes.
            m_database.setNeedsWrite();
            editorChangedGroups();
        }));
    // A package written at last lets the lists out that waited for it.
    m_observers.append(center.addObserver(
        VXDatabaseDidWriteNotification, &m_database, [this](const vx::Notification &) {
            // If something still needs writing after this write, the lists may name data that is
            // not on disk, so they wait on.
            if (m_listsWaitForDisk && !m_database.needsWrite())
                publishLists();
        }));
    // The observers hear only of later reads, so what the database already holds is taken here.
    // This also builds the first lists and may publish them, so constructing a manager can write
    // files and post notifications.
    readFromDatabase();
}

GroupManager::~GroupManager()
{
    // The observers capture this, so they must be gone before the object is.
    for (vx::NotificationCenter::Token token : std::as_const(m_observers))
        vx::NotificationCenter::local().removeObserver(token);
}

// Replaces the user groups with the stored ones where they can be read, and rebuilds the lists in
// every case. What cannot be read is kept for the next write, either entry by entry in
// m_unreadableEntries or as the whole member through keepMemberAsStored().
void GroupManager::readFromDatabase()
{
    qint64 version = 0;
    const QVariant data = m_database.retrieveObjectForKey(VXDatabase::GroupsMember, &version);
    if (version > StoredVersion) {
        // A newer version may hold what this one cannot write back (its keys, its forms), so
        // its groups are not taken, and the member is written back as it was stored.
        vx::log("The stored groups have version %@, newer than %@; they are kept as they are.",
            version, StoredVersion);
        // Groups and entries of an earlier read are dropped, so that they are not shown as if they
        // belonged to the newer data.
        m_unreadableEntries.clear();
        m_userGroups->replaceObjectsInRange({ 0, m_userGroups->count() }, {});
        m_database.keepMemberAsStored(VXDatabase::GroupsMember);
    } else if (data.typeId() == QMetaType::QVariantList) {
        QList<VXGroupPtr> groups;
        m_unreadableEntries.clear();
        for (const QVariant &entry : data.toList()) {
            // The type is tested before the conversion, because toMap() on another type would give
            // an empty dictionary and the entry's content would be lost at the next write.
            if (entry.typeId() == QMetaType::QVariantMap) {
                groups.append(VXGroup::groupWithDictionary(entry.toMap()));
            } else {
                vx::log("A stored group cannot be read; it is kept as it is.");
                m_unreadableEntries.append(entry);
            }
        }
        m_userGroups->replaceObjectsInRange({ 0, m_userGroups->count() }, groups);
    } else if (data.isValid() || m_database.hasMember(VXDatabase::GroupsMember)) {
        // A member without a readable "data" would be overwritten with no groups at all.
        vx::log("The stored groups cannot be read; they are kept as they are.");
        // Unlike the case of a newer version, the groups in memory stay as they were.
        m_database.keepMemberAsStored(VXDatabase::GroupsMember);
    }
    resetLists();
}

void GroupManager::storeToDatabase()
{
    QVariantList groups = m_userGroups->arrayOfDictionaries();
    // The unreadable entries go to the end, so their place among the groups is not kept: a stored
    // [g1, 5, g2] is written back as [g1, g2, 5].
    groups.append(m_unreadableEntries);
    m_database.storeObject(groups, VXDatabase::GroupsMember, StoredVersion);
}

// The registry is reset first, because resetLists() takes the library's action names and the token
// texts from it.
void GroupManager::editorChangedGroups()
{
    if (m_registry)
        m_registry->resetActions();
    resetLists();
}

void GroupManager::rebuildBuiltinGroups(const QStringList &customCleaners)
{
    QList<VXGroupPtr> groups;
    // The library comes first, then the resource groups, then the custom cleaners; the shared
    // lists show them in this order.
    groups.append(VXGroup::groupNamedUsingTokenList(VXModelText::localized("Library"),
        m_registry ? m_registry->actionNameList() : QStringList()));
    groups.append(resourceGroups());
    groups.append(synthesizedCustomCleanerGroup());
    m_builtinGroups->replaceObjectsInRange({ 0, m_builtinGroups->count() }, groups);

    // Only a built-in group is extended: it is made afresh at every rebuild, whereas a user
    // group of that name would grow at each one and be stored so.
    const VXGroupPtr standard = m_builtinGroups->groupNamed(VXModelText::localized(":Standard"));
    if (!standard)
        return;
    if (const VXGroupPtr basics = m_builtinGroups->groupNamed(VXModelText::localized(":Basics")))
        standard->appendTokenArray(basics->tokenList());
    // With no custom cleaners the spacer and the label are left out too, so the group does not end
    // in an empty section. With the standard tokens [a], the basics [b] and one cleaner u, the
    // result is a, b, spacer, label, u.
    if (!customCleaners.isEmpty()) {
        QStringList tail { SpacerToken, LabelPrefix + VXModelText::localized("Custom Cleaners") };
        tail.append(customCleaners);
        standard->appendTokenArray(tail);
    }
}

QVariantMap GroupManager::groupDictionary(const VXGroup &group, const QVariantMap &tokenInfo) const
{
    // Clients show the entries from this file alone, so each carries its display texts.
    QVariantMap dictionary = group.dictionary();
    QVariantList items = dictionary.value(GroupRichListKey).toList();
    // The list and its entries are copies, so each changed entry is assigned back to its item and
    // the list is put back into the dictionary after the loop.
    for (QVariant &item : items) {
        QVariantMap entry = item.toMap();
        const QString token = entry.value(ItemTokenKey).toString();
        const QVariantMap info = tokenInfo.value(token).toMap();
        QString name = info.value(ItemNameKey).toString();
        // Tests for the key and not for an empty text, so a name the registry gives as empty stays
        // empty. Without a name the token itself is shown, less the label prefix: the label made
        // in rebuildBuiltinGroups() appears as "Custom Cleaners" in the user's language.
        if (!info.contains(ItemNameKey))
            name = token.startsWith(LabelPrefix) ? token.mid(LabelPrefix.size()) : token;
        entry.insert(ItemNameKey, name);
        entry.insert(ItemDescriptionKey, info.value(ItemDescriptionKey).toString());
        item = entry;
    }
    dictionary.insert(GroupRichListKey, items);
    return dictionary;
}

// Rebuilds everything from the current groups, cleaners and registry, then takes one of three ways
// out: unchanged lists are posted inside this process only, lists whose data cannot be written yet
// are posted there and held back from other programs, and the rest are published.
void GroupManager::resetLists()
{
    const QStringList customCleaners = m_cleaners.customCleanerIDList();
    rebuildBuiltinGroups(customCleaners);
    m_cmmGroup = m_database.cmmGroup();

    const QVariantMap tokenInfo = m_registry ? m_registry->tokenDictionary() : QVariantMap();
    QList<QVariantMap> builtin;
    for (const VXGroupPtr &group : m_builtinGroups->items())
        builtin.append(groupDictionary(*group, tokenInfo));
    QList<QVariantMap> user;
    for (const VXGroupPtr &group : m_userGroups->items())
        user.append(groupDictionary(*group, tokenInfo));
    const QVariantList builtinList = dictionaries(builtin);
    const QVariantList userList = dictionaries(user);
    // Built-in groups come before user groups, so a user group's position here is its index plus
    // the number of built-in groups.
    m_masterList = builtinList + userList;

    // The old map is kept for the comparison below, and the new one starts empty so that no key of
    // an earlier build stays in it.
    const QVariantMap previous = std::exchange(m_lists, {});
    // Hidden names are left out of the name lists except the one for all user lists; the groups
    // themselves stay in the master list, hidden or not.
    m_lists.insert(AutomaticNamesKey, buildNamesList(builtinList, false));
    m_lists.insert(UserListsNamesKey, buildNamesList(userList, false));
    m_lists.insert(UserListsAllNamesKey, buildNamesList(userList, true));
    m_lists.insert(MasterKey, m_masterList);
    m_lists.insert(MasterNamesKey, buildNamesList(m_masterList, false));
    m_lists.insert(TokenInfoKey, tokenInfo);
    m_lists.insert(ReverseTokenInfoKey, reverseTokenDictionary());
    m_lists.insert(TextEncodingKey, textEncodingList());
    m_lists.insert(FormatVersionKey, FormatVersion);

    // Any process on the bus may ask for a reset, as often as it likes: the file is rewritten
    // and the whole list broadcast only when the lists changed (or the file went missing).
    const QString path = listFilePath();
    // Waiting lists must go on even when they are unchanged, since other programs have not had
    // them yet. On the first call the previous map is empty, so the lists count as changed.
    if (m_lists == previous && !m_listsWaitForDisk && !path.isEmpty() && QFileInfo::exists(path)) {
        vx::NotificationCenter::local().post(VXGroupManagerUpdatedNotification, nullptr, m_lists);
        return;
    }
    // Other programs run what the lists name: a cleaner just added or imported is on disk
    // before they hear of it, or they hear nothing yet.
    vx::Error error;
    // Writing here and not later keeps the order of user data first, shared lists second.
    if (!m_database.writeIfNeeded(&error)) {
        vx::log("The shared list file waits until the user data can be written: %@", error);
        m_listsWaitForDisk = true;
        // Observers in this process work with the data in memory, so they need not wait for the
        // disk.
        vx::NotificationCenter::local().post(VXGroupManagerUpdatedNotification, nullptr, m_lists);
        return;
    }
    publishLists();
}

void GroupManager::publishLists()
{
    // Cleared before anything is posted, so that an observer that starts another reset finds the
    // lists no longer waiting.
    m_listsWaitForDisk = false;
    // The file comes before the notifications, so that a program that reads it when notified finds
    // the new lists. The notifications are sent even when the file could not be written, as they
    // carry the lists themselves.
    updateListDatabase();
    notifyGroupsChanged();
}

// The common end of the edits below. The mark comes first, so that resetLists() writes the edit to
// disk before other programs hear of it.
void GroupManager::userGroupsChanged()
{
    m_database.setNeedsWrite();
    resetLists();
}

QString GroupManager::listFilePath()
{
    const QString folder = DirectoryLocations::applicationSupportDirectory();
    // An empty path stands for a missing folder, and both users of the path test for it; without
    // the test the file would be looked for at the root.
    return folder.isEmpty() ? QString() : folder + u'/' + FileName;
}

bool GroupManager::updateListDatabase()
{
    const QString path = listFilePath();
    vx::Error error;
    if (path.isEmpty()) {
        vx::log("The shared list file has no folder to go to.");
        return false;
    }
    if (!vx::PropertyList::writeFile(path, m_lists, vx::PropertyList::Format::Xml, &error)) {
        vx::log("The shared list file could not be written: %@", error);
        return false;
    }
    return true;
}

void GroupManager::notifyGroupsChanged()
{
    vx::NotificationCenter::local().post(VXGroupManagerUpdatedNotification, nullptr, m_lists);
    vx::DistributedNotificationCenter::shared().post(GroupsChangedNotification, QString(), m_lists);
}

QVariantMap GroupManager::reverseTokenDictionary() const
{
    return m_registry ? m_registry->reverseTokenDictionary() : QVariantMap();
}

QStringList GroupManager::allGroupNames() const
{
    return builtinGroupNames() + userCreatedGroupNames();
}

QStringList GroupManager::builtinGroupNames() const
{
    return m_builtinGroups->arrayOfNames();
}

QStringList GroupManager::userCreatedGroupNames() const
{
    return m_userGroups->arrayOfNames();
}

VXGroupPtr GroupManager::namedGroup(const QString &name) const
{
    // Built-in groups are searched first, so a user group with the name of a built-in one is not
    // found by name.
    if (VXGroupPtr group = m_builtinGroups->groupNamed(name))
        return group;
    return m_userGroups->groupNamed(name);
}

QStringList GroupManager::namedList(const QString &name) const
{
    const VXGroupPtr group = namedGroup(name);
    // An unknown name and a group without tokens both give an empty list; namedGroup() tells them
    // apart.
    return group ? group->tokenList() : QStringList();
}

QStringList GroupManager::textEncodingList() const
{
    QStringList names;
    for (StringEncoding encoding : util_AvailableStringEncodings())
        names.append(localizedNameOfStringEncoding(encoding));
    return names;
}

VXGroupPtr GroupManager::synthesizedCustomCleanerGroup() const
{
    return VXGroup::groupNamedUsingTokenList(CustomGroupName, m_cleaners.customCleanerIDList());
}

VXGroupPtr GroupManager::groupAtIndex(qsizetype index) const
{
    // The index counts user groups only, as in the methods below; built-in groups are reached by
    // name.
    return isValidIndex(index) ? m_userGroups->objectAtIndex(index) : nullptr;
}

qsizetype GroupManager::addNewGroup()
{
    VXGroupPtr group = VXGroup::group();
    // The name is chosen before the group joins the list, so the group does not compete with its
    // own name.
    group->setGroupName(m_userGroups->uniqueName(VXModelText::localized("New Group")));
    m_userGroups->addObject(group);
    userGroupsChanged();
    return groupCount() - 1;
}

qsizetype GroupManager::duplicateGroupAtIndex(qsizetype index)
{
    if (!isValidIndex(index))
        return NoRow;
    const VXGroupPtr source = m_userGroups->objectAtIndex(index);
    VXGroupPtr copy = source->duplicate();
    // The source is still in the list under its name, so the copy gets another one.
    copy->setGroupName(m_userGroups->uniqueName(source->groupName()));
    m_userGroups->addObject(copy);
    userGroupsChanged();
    return groupCount() - 1;
}

qsizetype GroupManager::deleteGroupAtIndex(qsizetype index)
{
    if (isValidIndex(index))
        m_userGroups->removeObjectAtIndex(index);
    userGroupsChanged();
    if (groupCount() == 0)
        return NoRow;
    // Gives the row to select next: the group that moved up into the gap, or the new last one. Of
    // three groups, deleting index 0 gives 0, and deleting index 2 leaves two groups and gives
    // min(2, 1) = 1.
    return std::min(index, groupCount() - 1);
}

bool GroupManager::renameGroupAtIndex(qsizetype index, const QString &newName)
{
    if (!isValidIndex(index))
        return false;
    // uniqueName() hands back a free name unchanged, so a different result means that the name is
    // taken. The rename is then refused, not adjusted.
    if (m_userGroups->uniqueName(newName) != newName) {
        VXModelServices::beep();
        return false;
    }
    m_userGroups->objectAtIndex(index)->setGroupName(newName);
    userGroupsChanged();
    return true;
}

void GroupManager::moveGroupsFromIndexes(const RQIndexSet &indexes, qsizetype toIndex)
{
    m_userGroups->moveObjectsFromIndexes(indexes, toIndex);
    // The order of the user groups is part of the shared list file, which the clients show.
    userGroupsChanged();
}

void GroupManager::sortGroups(bool descending)
{
    m_userGroups->sortList(descending);
    userGroupsChanged();
}

void GroupManager::importGroupFromArrayOfDictionaries(const QVariantList &dictionaries)
{
    for (const QVariant &entry : dictionaries) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        VXGroupPtr group = VXGroup::groupWithDictionary(entry.toMap());
        // Each group is added before the next is named, so two imported groups of the same name
        // also end up with different names.
        group->setGroupName(m_userGroups->uniqueName(group->groupName()));
        m_userGroups->addObject(group);
    }
    // Called once after the loop, so an import of many groups costs one rebuild and one
    // publication.
    userGroupsChanged();
}

void GroupManager::importGroupFromDictionary(const QVariantMap &dictionary)
{
    // The braces make an array of one entry, so a single group follows the same naming and update
    // steps.
    importGroupFromArrayOfDictionaries({ dictionary });
}
