/*
 * Keeps the user data in memory as named members, each a version with its data, and reads and
 * writes them as one package on disk. startup finds or creates the package and fills m_store
 * through readDatabase; owners then use retrieveObjectForKey and storeObject, and ask for a
 * delayed write with setNeedsWrite. writeDatabase first announces the write, so that owners can
 * store their latest data, and writePackage then assembles the package. m_readBytes, m_keptMembers
 * and m_unknownMembers hold raw bytes and names, so that members not understood here can be
 * carried along unchanged.
 */
#include "model/vxdatabase.h"

#include "common/foundation/dictionaryutilities.h"
#include "common/foundation/supportfolder.h"
#include "model/vxdatapackage.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/distributednotificationcenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace
{

const QString VersionKey = QStringLiteral("version");
const QString DataKey = QStringLiteral("data");

QVariantMap member(const QVariant &data, qint64 version)
{
    return { { VersionKey, version }, { DataKey, data } };
}

// What an owner stores when it has nothing: no value or an empty container or text.
bool isEmptyData(const QVariant &data)
{
    // Zero and false count as data; only missing values and empty lists, maps and texts are empty.
    // writePackage uses this to decide whether an owner has something to put over a member that
    // could not be read.
    switch (data.typeId()) {
    case QMetaType::QVariantList:
        return data.toList().isEmpty();
    case QMetaType::QVariantMap:
        return data.toMap().isEmpty();
    case QMetaType::QString:
        return data.toString().isEmpty();
    default:
        return !data.isValid() || data.isNull();
    }
}

} // namespace

const QStringList &VXDatabase::knownMembers()
{
    // This order is the order of the members in a written package, and a name not listed here is
    // not written from m_store.
    static const QStringList names { GeneralMember, GroupsMember, CustomCleanersMember,
        ZaRuvadMember };
    return names;
}

VXDatabase &VXDatabase::sharedDB()
{
    // Created on first use and never deleted, so no destructor runs at exit and changes still
    // waiting then need shutdown(). The static initialiser runs startup once, before a caller gets
    // the reference.
    static VXDatabase *instance = [] {
        auto *database = new VXDatabase(vx::UserDefaults::standard());
        database->startup();
        return database;
    }();
    return *instance;
}

VXDatabase::VXDatabase(const vx::UserDefaults &defaults)
    : m_defaults(defaults)
{
}

VXDatabase::~VXDatabase() = default;

void VXDatabase::startup()
{
    if (m_initialized)
        return;
    m_path = locate();
    if (!m_path.isEmpty()) {
        VXDataPackage::removeLeftovers(m_path);
        if (!VXDataPackage::exists(m_path)) {
            QList<VXDataPackage::Member> members;
            // A new package gets every known member as an empty list at version 1, so the read
            // that follows finds them all.
            for (const QString &name : knownMembers())
                members.append({ name, vx::PropertyList::write(member(QVariantList(), 1)) });
            vx::Error error;
            if (!VXDataPackage::write(m_path, members, &error))
                vx::log("The data package could not be created: %@", error);
        }
    }
    // Called even without a location or after a failed creation, because it also resets the state
    // and posts the notification that the data was read.
    readDatabase();
    m_initialized = true;
}

void VXDatabase::shutdown()
{
    // Writes without asking whether changes wait, so owners get a last chance to store their data
    // when the write is announced; writeIfNeeded could skip that.
    writeDatabase();
}

QString VXDatabase::locate() const
{
    QString path;
    const QString configured = m_defaults.stringForKey(DatafileURLKey);
    if (!configured.isEmpty()) {
        const QUrl url(configured);
        if (url.isLocalFile())
            path = url.toLocalFile();
        else if (QDir::isAbsolutePath(configured))
            path = configured;
        else
            vx::log("The default DatafileURL (%@) names no local file; the data package of the "
                    "Application Support folder is used.",
                configured);
    }
    if (path.isEmpty()) {
        const QString folder = DirectoryLocations::applicationSupportDirectory();
        if (folder.isEmpty()) {
            vx::log("No Application Support folder: the user data cannot be read or written.");
            return {};
        }
        path = folder + u'/' + PackageName;
    }
    path = QDir::cleanPath(path);
    // A package linked from elsewhere is written where it really lies, keeping the link.
    const QFileInfo info(path);
    // canonicalFilePath is empty when the link's target does not exist; the path of the link
    // itself is then kept.
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        path = info.canonicalFilePath();
    return path;
}

void VXDatabase::readDatabase()
{
    // Everything from an earlier read goes first, since a leftover flag or kept name would make
    // the next write treat the new contents like the old.
    m_store.clear();
    m_readBytes.clear();
    m_keptMembers.clear();
    m_unknownMembers.clear();
    m_moveAsideBeforeWrite = false;
    m_copyAsideBeforeWrite = false;
    if (!m_path.isEmpty()) {
        const VXDataPackage::Contents contents = VXDataPackage::read(m_path);
        if (!contents.readable) {
            m_moveAsideBeforeWrite = true;
            vx::log("The data package %@ cannot be read as it is (%@); it will be kept aside as "
                    "a backup before the next write.",
                m_path, contents.problem);
        }
        if (contents.version > VXDataPackage::Version) {
            m_copyAsideBeforeWrite = true;
            vx::log("The data package %@ was written by a newer version (%@); it will be copied "
                    "aside as a backup before this version writes it.",
                m_path, contents.version);
        }
        // Runs for an unreadable package as well, so any members that did come back are still
        // used.
        for (const VXDataPackage::Member &file : contents.members) {
            // The bytes of a known member are held as a fallback for writing. Those of an unknown
            // member are written back as they are, so it is not lost when this program saves.
            const bool known = knownMembers().contains(file.name);
            if (known)
                m_readBytes.insert(file.name, file.bytes);
            else
                m_unknownMembers.append({ file.name, file.bytes });
            if (const std::optional<QVariantMap> dictionary
                = DictionaryUtilities::dictionaryFromData(file.bytes)) {
                m_store.insert(file.name, *dictionary);
            } else if (known) {
                // Only known members need this mark, as unknown ones are carried as raw bytes
                // anyway.
                m_keptMembers.insert(file.name);
                vx::log("The member %@ of the data package cannot be read; it is kept unchanged.",
                    file.name);
            }
        }
    }
    vx::NotificationCenter::local().post(VXDatabaseDidReadNotification, this);
}

void VXDatabase::setNeedsWrite()
{
    m_needsWrite = true;
    // The timer lives on the thread with the event loop; elsewhere (a program without one)
    // the change waits for the next write.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return;
    if (!m_writeSoon) {
        m_writeSoon = std::make_unique<QTimer>();
        m_writeSoon->setSingleShot(true);
        QObject::connect(m_writeSoon.get(), &QTimer::timeout, [this] { writeIfNeeded(); });
    }
    // Started by the first change only, so that a stream of changes is written within the
    // delay of its first, not after the last; a change after a failed write tries again soon.
    if (!m_writeSoon->isActive() || m_writeSoon->remainingTime() > WriteDelayMilliseconds)
        m_writeSoon->start(WriteDelayMilliseconds);
}

bool VXDatabase::writeIfNeeded(vx::Error *error)
{
    // True can mean that nothing was attempted; it does not prove that bytes reached the disk.
    if (!m_needsWrite || m_path.isEmpty())
        return true;
    return writeDatabase(error);
}

bool VXDatabase::writeDatabase(vx::Error *error)
{
    // Changes made from here on (by the owners storing their data) are in this write.
    const bool changesWaited = std::exchange(m_needsWrite, false);
    // This write covers what the timer was waiting for; a failure below starts it again.
    if (m_writeSoon)
        m_writeSoon->stop();

    // Unknown names leave the store because their raw bytes are what gets written. erase returns
    // the next position, so the iterator is advanced in one branch only.
    for (auto it = m_store.begin(); it != m_store.end();) {
        if (knownMembers().contains(it.key()))
            ++it;
        else
            it = m_store.erase(it);
    }
    vx::NotificationCenter::local().post(VXDatabaseWillWriteNotification, this);

    bool written = false;
    if (m_path.isEmpty()) {
        if (error)
            *error = vx::Error(QStringLiteral("NSCocoaErrorDomain"), 4,
                QStringLiteral("The data package has no location."));
    } else {
        written = writePackage(error);
    }
    if (!written) {
        // Puts back the flag cleared at the start, and keeps one that was set meanwhile during the
        // notification. A forced write for which no changes waited is not retried.
        m_needsWrite = m_needsWrite || changesWaited;
        // What waits is tried again a while later (a full disk may have room by then).
        if (m_needsWrite && m_writeSoon)
            m_writeSoon->start(RetryDelayMilliseconds);
    }
    // Posted after a failed write too; the outcome is told by the return value.
    vx::NotificationCenter::local().post(VXDatabaseDidWriteNotification, this);
    return written;
}

bool VXDatabase::writePackage(vx::Error *error)
{
    // Kept members whose owners now have data of their own: the package that still holds the
    // kept bytes is copied aside before they are replaced.
    QSet<QString> replacing;
    for (const QString &name : std::as_const(m_keptMembers)) {
        // Say the groups member could not be read: if its owner has stored an empty list, the old
        // bytes stay, but if it has stored one group, the name goes into replacing, which calls
        // for a copy before those bytes are overwritten.
        if (m_store.contains(name) && !isEmptyData(m_store.value(name).toMap().value(DataKey)))
            replacing.insert(name);
    }
    using Backup = VXDataPackage::Backup;
    // This copy must succeed before anything is written. The flag is cleared only once the copy
    // exists, so a later attempt starts with the copy again.
    if (m_copyAsideBeforeWrite && !m_moveAsideBeforeWrite && VXDataPackage::exists(m_path)) {
        vx::Error copyError;
        const QString backup = VXDataPackage::backUp(m_path, Backup::Copy, &copyError);
        if (backup.isEmpty()) {
            vx::log("The data package of a newer version was not written: it could not be "
                    "copied aside (%@).",
                copyError);
            if (error)
                *error = copyError;
            return false;
        }
        vx::log("The data package of a newer version was copied to %@.", backup);
        m_copyAsideBeforeWrite = false;
        replacing.clear(); // that copy holds the unread members too
    }
    // Unlike the other two backups, a failure here does not stop the write: the affected members
    // go out with their old bytes and the rest are written. When the package is to be moved aside,
    // no copy is needed, as the moved one holds the old bytes.
    if (!m_moveAsideBeforeWrite && !replacing.isEmpty() && VXDataPackage::exists(m_path)) {
        vx::Error copyError;
        const QString backup = VXDataPackage::backUp(m_path, Backup::Copy, &copyError);
        if (!backup.isEmpty()) {
            vx::log("The data package was copied to %@ before replacing members it could not "
                    "read.",
                backup);
        } else {
            vx::log("The data package could not be copied aside (%@); the members it could not "
                    "read stay as they are.",
                copyError);
            replacing.clear();
        }
    }
    // A move, not a copy, so that the place is free and the package is built anew from what is in
    // memory.
    if (m_moveAsideBeforeWrite && VXDataPackage::exists(m_path)) {
        vx::Error moveError;
        const QString backup = VXDataPackage::backUp(m_path, Backup::Move, &moveError);
        if (backup.isEmpty()) {
            vx::log("The data package was not written: what is at its place cannot be moved "
                    "aside (%@).",
                moveError);
            if (error)
                *error = moveError;
            return false;
        }
        vx::log("The unreadable data package was moved to %@.", backup);
        m_moveAsideBeforeWrite = false;
    }

    QList<VXDataPackage::Member> members;
    for (const QString &name : knownMembers()) {
        // Kept members are written from their raw bytes, not from m_store, until their name is in
        // replacing.
        if (m_keptMembers.contains(name) && !replacing.contains(name)) {
            members.append({ name, m_readBytes.value(name) });
            continue;
        }
        if (!m_store.contains(name))
            continue;
        vx::Error plistError;
        // XML cannot carry every character of the user's text (a NUL, say); binary can.
        const QVariant value = m_store.value(name);
        const auto format = vx::PropertyList::fitsXml(value) ? vx::PropertyList::Format::Xml
                                                             : vx::PropertyList::Format::Binary;
        const QByteArray bytes = vx::PropertyList::write(value, format, &plistError);
        // A value that cannot be serialised affects its own member alone: the bytes last read or
        // written take its place, and without such bytes the member is left out.
        if (bytes.isEmpty()) {
            vx::log("The member %@ cannot be written: %@", name, plistError);
            if (m_readBytes.contains(name))
                members.append({ name, m_readBytes.value(name) });
            continue;
        }
        members.append({ name, bytes });
    }
    for (const auto &[name, bytes] : std::as_const(m_unknownMembers))
        members.append({ name, bytes });

    vx::Error writeError;
    if (!VXDataPackage::write(m_path, members, &writeError)) {
        vx::log("The data package was not written: %@", writeError);
        if (error)
            *error = writeError;
        return false;
    }
    // Done only after a successful write; after a failed one the members still count as kept.
    m_keptMembers.subtract(replacing);
    // Brings the fallback bytes in line with the disk, so a later serialisation failure falls back
    // to this write and not to the first read.
    for (const VXDataPackage::Member &written : std::as_const(members))
        m_readBytes.insert(written.name, written.bytes);
    return true;
}

bool VXDatabase::storeObject(const QVariant &object, const QString &key, qint64 version)
{
    // Changes memory only and replaces an earlier value. To get it to disk soon, the caller must
    // also call setNeedsWrite, unless it is answering the announcement of a write.
    m_store.insert(key, member(object, version));
    return true;
}

QVariant VXDatabase::retrieveObjectForKey(const QString &key, qint64 *version) const
{
    // An absent key gives an empty map, and so an invalid value with version 0; an entry without a
    // version also reports 0.
    const QVariantMap entry = m_store.value(key).toMap();
    if (version)
        *version = entry.contains(VersionKey)
            ? DictionaryUtilities::integerForKey(entry, VersionKey)
            : 0;
    return entry.value(DataKey);
}

void VXDatabase::keepMemberAsStored(const QString &key)
{
    // A member without bytes from disk has nothing to keep, and the second test avoids logging the
    // same member again.
    if (!m_readBytes.contains(key) || m_keptMembers.contains(key))
        return;
    m_keptMembers.insert(key);
    vx::log("The member %@ of the data package is kept unchanged: its owner cannot read it.", key);
}

void VXDatabase::updateCustomGroups(const QVariantMap &groups)
{
    // Posts nothing itself. Groups set before updateCustomCleaners is called are in place when
    // that method sends its notifications.
    m_customGroups = groups;
}

void VXDatabase::updateCustomCleaners(const QVariantMap &cleaners)
{
    m_customCleaners = cleaners;
    // The group manager over this store rebuilds the engine's registry and its lists first, so
    // the other processes find the new lists when they hear of the update.
    vx::NotificationCenter::local().post(VXDatabaseUpdatedNotification, this);
    vx::DistributedNotificationCenter::shared().post(VXDatabaseUpdatedNotification);
}
