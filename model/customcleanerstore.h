#pragma once

#include "model/vxcleaner.h"
#include "model/vxlistitem.h"
#include "platform/core/error.h"
#include "platform/core/notificationcenter.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QObject;
class VXDatabase;

// Posted on the local notification centre, with the store as object and no user info, after
// every change of the custom cleaners.
inline const QString VXCustomCleanersChangedNotification
    = QStringLiteral("VXCustomCleanersChangedNotification");

// The user's custom cleaners: a table from uuid (the cleaner's token everywhere) to cleaner,
// the display order of the uuids, and the definition of the cleaner under test in the editor.
// The cleaners live in the data package member "custom_cleaners.plist"; the store reads it
// when the data store announces a read and puts its cleaners back when it announces a write.
//
// Stored entries that cannot be read as cleaners (another dictionary version, not a
// dictionary) are kept as they are and written back after the cleaners, so that no failed
// read loses a cleaner.
//
// Every change, of the list or of a stored cleaner's contents (an edit in the editor), asks
// the data store for a write soon; an import is written at once (saveChanges), and the group
// manager writes what waits before it publishes the lists.
//
// Main thread only.
class CustomCleanerStore
{
public:
    // Brings a cleaner dictionary of any stored version to the current format; an empty
    // dictionary when that version cannot be converted.
    using FormatUpdater = std::function<QVariantMap(const QVariantMap &)>;

    // The single instance, over the shared data store.
    static CustomCleanerStore &shared();

    explicit CustomCleanerStore(VXDatabase &database);
    ~CustomCleanerStore();
    CustomCleanerStore(const CustomCleanerStore &) = delete;
    CustomCleanerStore &operator=(const CustomCleanerStore &) = delete;

    // Installed by the importer of older cleaner formats. Until then only dictionaries of the
    // current format are taken.
    static void setFormatUpdater(FormatUpdater updater);
    static QVariantMap updateCleanerDictionaryFormat(const QVariantMap &dictionary);

    // read(), then follows the data store's read and write announcements.
    void startup();

    VXCleanerPtr itemForID(const QString &uuid) const;
    bool exists(const QString &uuid) const { return m_cleaners.contains(uuid); }
    bool isCustomCleanerID(const QString &uuid) const { return exists(uuid); }
    qsizetype count() const { return m_order.size(); }
    QStringList customCleanerIDList() const { return m_order; }
    QStringList arrayOfNames() const;
    QList<VXListItem> listItemArray() const;
    // "" for a uuid not in the store.
    QString nameForID(const QString &uuid) const;
    QString descriptionForID(const QString &uuid) const;

    // A default cleaner named by uniqueName() of its default name; its uuid.
    QString makeNewCleaner();
    // With replaceExisting NO a known uuid changes nothing; otherwise the cleaner is stored
    // and its uuid moves to the end of the order. True when the store changed.
    bool addCleaner(const VXCleanerPtr &cleaner, bool replaceExisting = true);
    // Stores the cleaner under its uuid where that uuid stands in the order (at the end when it
    // is new), and announces the change.
    void replaceCleaner(const VXCleanerPtr &cleaner);
    void deleteID(const QString &uuid);
    // A copy with new uuids, named by uniqueName() of the source's name; its uuid, or an empty
    // string for a uuid not in the store.
    QString duplicateID(const QString &uuid);
    void renameID(const QString &uuid, const QString &name);
    void cleanerWasRenamed(const VXCleaner &cleaner);
    // By name, localised and without regard to case.
    void sortCleaners(bool ascending);
    // Takes the new order only when it is a permutation of the current one; false otherwise.
    bool arrangeCleaners(const QStringList &uuids);
    // The name itself when no cleaner has exactly that name, else the first free
    // "Untitled %d" (localised) from 1 on.
    QString uniqueName(const QString &name) const;

    VXCleanerPtr testCleanerDefinition() const;
    void setTestCleanerDefinitionWithDictionary(const QVariantMap &dictionary);

    // Reads a cleaner file (refused unread above VXCleanerFile::MaximumFileSize), brings it to
    // the current format and adds it (a cleaner with the same uuid is replaced in place), then
    // announces the change. False, with *error and a log line, when the file cannot be read or
    // its cleaner is refused; nothing is added then.
    bool importCleanerWithContentsOfURL(const QString &path, vx::Error *error = nullptr);
    bool importCleanerWithDictionary(const QVariantMap &dictionary, vx::Error *error = nullptr);
    // Adds a cleaner dictionary of the current format without announcing it; false when it is
    // refused.
    bool addCleanerWithDictionary(const QVariantMap &dictionary, vx::Error *error = nullptr);

    void read();
    void write();
    // Writes what changed to the data package now; false (logged) when the write failed.
    bool saveChanges(vx::Error *error = nullptr);

private:
    bool addCleanerNoNotify(const VXCleanerPtr &cleaner);
    // Stores the cleaner under its uuid and follows its edits; the one it replaces is no
    // longer followed.
    void keep(const VXCleanerPtr &cleaner);
    void forget(const QString &uuid);
    // A change of the user's cleaners: written soon, and announced.
    void changed();
    void notifyCustomCleanerGroupChanged();
    void stopObserving();

    VXDatabase &m_database;
    QHash<QString, VXCleanerPtr> m_cleaners;
    QStringList m_order;
    QVariantMap m_testDefinition;
    // Stored entries that could not be read as cleaners, written back as they were.
    QVariantList m_unreadableEntries;
    QList<vx::NotificationCenter::Token> m_observers;
    // The receiver of the stored cleaners' edits.
    std::unique_ptr<QObject> m_editWatch;
};
