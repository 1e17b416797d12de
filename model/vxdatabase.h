#pragma once

#include "model/observablelist.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>

class QTimer;

namespace vx
{
class UserDefaults;
}

// Posted on the local notification centre with the store as object: after every read, before
// every write (owners put their current data into the store then) and after every write.
inline const QString VXDatabaseDidReadNotification
    = QStringLiteral("VXDatabaseDidReadNotification");
inline const QString VXDatabaseWillWriteNotification
    = QStringLiteral("VXDatabaseWillWriteNotification");
inline const QString VXDatabaseDidWriteNotification
    = QStringLiteral("VXDatabaseDidWriteNotification");
// Posted when the custom cleaners were replaced: first on the local centre with the store as
// object, then on the distributed centre (no object).
inline const QString VXDatabaseUpdatedNotification
    = QStringLiteral("VXDatabaseUpdatedNotification");

// The main application's store of user data: the package "vermilox7.vermiloxdata" in the
// Application Support folder (or where the default "DatafileURL" says), one property list per
// kind of data. In memory it is a versioned key/value store keyed by member file name; each
// member is {"version", "data"}. Owners (the custom-cleaner store, the group manager, ...) put
// their data in when the store announces a write and take it out when it announces a read.
//
// Nothing the user made is lost by a failed read: a member that cannot be parsed, or whose
// owner refuses its version (keepMemberAsStored), keeps its bytes at every write until its
// owner stores real data of its own, and then the previous package is first copied aside as
// "<package>.bak". A package that cannot be read as one is moved aside the same way before
// the first write.
//
// What a person makes reaches the disk by itself: an owner that changed its data asks for a
// write (setNeedsWrite), which happens within WriteDelayMilliseconds of the first change (a
// burst of changes is one write), and whoever publishes that data to other processes first
// writes what waits (writeIfNeeded), so that nothing published is missing from the disk.
//
// Main thread only.
class VXDatabase
{
public:
    inline static const QString PackageName = QStringLiteral("vermilox7.vermiloxdata");
    inline static const QString DatafileURLKey = QStringLiteral("DatafileURL");

    inline static const QString GeneralMember = QStringLiteral("general.plist");
    inline static const QString GroupsMember = QStringLiteral("groups.plist");
    inline static const QString CustomCleanersMember = QStringLiteral("custom_cleaners.plist");
    inline static const QString ZaRuvadMember = QStringLiteral("zaruvad.plist");
    // The members a write keeps; any other name is dropped.
    static const QStringList &knownMembers();

    // The single instance, over the standard user defaults; started on first use.
    static VXDatabase &sharedDB();

    // A store that reads "DatafileURL" from these defaults; startup() has not run yet.
    explicit VXDatabase(const vx::UserDefaults &defaults);
    ~VXDatabase();
    VXDatabase(const VXDatabase &) = delete;
    VXDatabase &operator=(const VXDatabase &) = delete;

    // First call only: locates the package, creates it when nothing is there, reads it.
    void startup();
    // Writes the package.
    void shutdown();
    // Takes the location from "DatafileURL" again for every later read and write (after the
    // package was moved or another one chosen); reads and writes nothing itself.
    void relocate() { m_path = locate(); }

    // Reads the package into the store (replacing what the store held) and announces it.
    void readDatabase();
    // Drops unknown members, announces the write, writes the package atomically and announces
    // that it was written. False when it could not be written (logged; the previous package
    // stays as it was).
    bool writeDatabase(vx::Error *error = nullptr);

    static constexpr int WriteDelayMilliseconds = 500;
    // After a failed write, what waits is written again this much later (or at the next
    // change, whichever comes first).
    static constexpr int RetryDelayMilliseconds = 5000;
    // An owner's data changed: the package is written within WriteDelayMilliseconds (on the
    // thread's event loop), unless something writes it before.
    void setNeedsWrite();
    bool needsWrite() const { return m_needsWrite; }
    // Writes the package when a change waits for it. True when the disk holds every change
    // now (nothing waited, or there is no location to write to); false, with *error, when the
    // write failed and the change still waits.
    bool writeIfNeeded(vx::Error *error = nullptr);

    // store[key] = {"version" = version, "data" = object}.
    bool storeObject(const QVariant &object, const QString &key, qint64 version);
    // The member's "data", or a null value. *version receives its "version" (0 when the member
    // or its version is missing).
    QVariant retrieveObjectForKey(const QString &key, qint64 *version = nullptr) const;
    // Whether the store holds a member under the key (with or without "data").
    bool hasMember(const QString &key) const { return m_store.contains(key); }

    // Called by an owner that cannot use what was read under the key (say, a version it does
    // not know): the member's bytes as read are written back unchanged until the owner stores
    // data that is not empty.
    void keepMemberAsStored(const QString &key);

    // The package location; empty before startup() or when no location could be found.
    const QString &databasePath() const { return m_path; }
    const QString &cmmGroup() const { return m_cmmGroup; }

    // Replace the in-memory custom groups or custom cleaners. New cleaners are announced by
    // "VXDatabaseUpdatedNotification", on which the group manager over this store rebuilds the
    // engine's registry and the group lists.
    void updateCustomGroups(const QVariantMap &groups);
    void updateCustomCleaners(const QVariantMap &cleaners);
    const QVariantMap &customGroups() const { return m_customGroups; }
    const QVariantMap &customCleaners() const { return m_customCleaners; }

    ObservableList<QString> &zaRuvadList() { return m_zaRuvadList; }
    QVariantMap &extras() { return m_extras; }
    bool initialized() const { return m_initialized; }

private:
    QString locate() const;
    bool writePackage(vx::Error *error);

    const vx::UserDefaults &m_defaults;
    QString m_path;
    bool m_initialized = false;
    // A change not on disk yet, and the timer that writes it.
    bool m_needsWrite = false;
    std::unique_ptr<QTimer> m_writeSoon;
    QVariantMap m_store;
    // The bytes of each known member as they were read, and the members to write back as read.
    QHash<QString, QByteArray> m_readBytes;
    QSet<QString> m_keptMembers;
    // What is at the location could not be read as a package: move it aside before writing.
    bool m_moveAsideBeforeWrite = false;
    // A newer version wrote the package: copy it aside before this version rewrites it.
    bool m_copyAsideBeforeWrite = false;
    // Members this version does not know (another version's), written back as read.
    QList<std::pair<QString, QByteArray>> m_unknownMembers;

    QString m_cmmGroup = QStringLiteral("MyList");
    ObservableList<QString> m_zaRuvadList;
    QVariantMap m_extras;
    QVariantMap m_customGroups;
    QVariantMap m_customCleaners;
};
