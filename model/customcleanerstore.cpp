/*
 * Holds the custom cleaners of one database: a map from uuid to cleaner, and a separate list of
 * uuids that gives their order. startup() loads them and follows the database: they are read again
 * when it has been read, and turned into dictionaries when it is about to write. Changes to the
 * list end in changed(), which marks the database and tells listeners, while an edit inside a
 * cleaner marks it without that announcement. Imported and stored dictionaries both pass
 * cleanerFromDictionary(), but a refused import is dropped and a refused stored entry is kept for
 * the next write.
 */
#include "model/customcleanerstore.h"

#include "model/cleanerfile.h"
#include "model/modeltext.h"
#include "model/vxdatabase.h"
#include "platform/core/log.h"

#include <QCollator>
#include <QObject>
#include <QSet>

#include <algorithm>

namespace
{

const char *ErrorDomain = "VXCustomCleanerErrorDomain";
constexpr qint64 RefusedCleanerError = 1;
constexpr qint64 StoredVersion = 1;

CustomCleanerStore::FormatUpdater &installedUpdater()
{
    static CustomCleanerStore::FormatUpdater updater;
    return updater;
}

// A cleaner of the current format, or none (with the reason) when the dictionary is refused.
VXCleanerPtr cleanerFromDictionary(const QVariantMap &dictionary, vx::Error *error)
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    // An empty dictionary is what updateCleanerDictionaryFormat() gives for a version it does not
    // accept, so it is refused here and not taken for a default cleaner.
    if (dictionary.isEmpty() || !cleaner->setWithDictionary(dictionary)) {
        if (error)
            *error = vx::Error(QString::fromLatin1(ErrorDomain), RefusedCleanerError,
                QStringLiteral("The cleaner is of a format this version cannot read."));
        return nullptr;
    }
    return cleaner;
}

} // namespace

CustomCleanerStore &CustomCleanerStore::shared()
{
    static CustomCleanerStore *instance = new CustomCleanerStore(VXDatabase::sharedDB());
    return *instance;
}

// m_editWatch is the context of the connections made in keep(). It is destroyed with the store,
// which cuts them, so a cleaner that outlives the store cannot call into it.
CustomCleanerStore::CustomCleanerStore(VXDatabase &database)
    : m_database(database)
    , m_editWatch(std::make_unique<QObject>())
{
}

CustomCleanerStore::~CustomCleanerStore()
{
    stopObserving();
}

void CustomCleanerStore::keep(const VXCleanerPtr &cleaner)
{
    // The old connection is cut first, even when the same cleaner comes back; otherwise one edit
    // would be handled twice. Placing the uuid in the order is left to the caller.
    forget(cleaner->uuid());
    m_cleaners.insert(cleaner->uuid(), cleaner);
    // An edit in place (a step's parameter, a property) reaches the disk like any change.
    QObject::connect(cleaner.get(), &VXCleaner::contentsChanged, m_editWatch.get(),
        [this] { m_database.setNeedsWrite(); });
}

void CustomCleanerStore::forget(const QString &uuid)
{
    if (const VXCleanerPtr old = m_cleaners.take(uuid))
        QObject::disconnect(old.get(), nullptr, m_editWatch.get(), nullptr);
}

void CustomCleanerStore::setFormatUpdater(FormatUpdater updater)
{
    installedUpdater() = std::move(updater);
}

QVariantMap CustomCleanerStore::updateCleanerDictionaryFormat(const QVariantMap &dictionary)
{
    // An installed updater decides alone. Without one, a dictionary of the current version passes
    // unchanged and any other gives an empty map, which cleanerFromDictionary() refuses.
    if (const FormatUpdater &updater = installedUpdater())
        return updater(dictionary);
    const QVariant version = dictionary.value(QStringLiteral("version"));
    if (version.canConvert<qint64>() && version.toLongLong() == VXCleaner::CurrentFormatVersion)
        return dictionary;
    return {};
}

void CustomCleanerStore::startup()
{
    read();
    // Without this a second startup() would register both observers again and handle each
    // notification twice.
    stopObserving();
    auto &center = vx::NotificationCenter::local();
    m_observers.append(center.addObserver(
        VXDatabaseDidReadNotification, &m_database, [this](const vx::Notification &) { read(); }));
    m_observers.append(center.addObserver(VXDatabaseWillWriteNotification, &m_database,
        [this](const vx::Notification &) { write(); }));
}

void CustomCleanerStore::stopObserving()
{
    for (vx::NotificationCenter::Token token : std::as_const(m_observers))
        vx::NotificationCenter::local().removeObserver(token);
    m_observers.clear();
}

VXCleanerPtr CustomCleanerStore::itemForID(const QString &uuid) const
{
    return m_cleaners.value(uuid);
}

QStringList CustomCleanerStore::arrayOfNames() const
{
    QStringList names;
    names.reserve(m_order.size());
    // A uuid without a cleaner gives an empty name here, so indexes match the order;
    // listItemArray() leaves it out instead.
    for (const QString &uuid : m_order)
        names.append(nameForID(uuid));
    return names;
}

QList<VXListItem> CustomCleanerStore::listItemArray() const
{
    QList<VXListItem> items;
    items.reserve(m_order.size());
    for (const QString &uuid : m_order) {
        if (const VXCleanerPtr cleaner = itemForID(uuid))
            items.append(VXListItem::itemFromCleaner(*cleaner));
    }
    return items;
}

QString CustomCleanerStore::nameForID(const QString &uuid) const
{
    const VXCleanerPtr cleaner = itemForID(uuid);
    return cleaner ? cleaner->name() : QStringLiteral("");
}

QString CustomCleanerStore::descriptionForID(const QString &uuid) const
{
    const VXCleanerPtr cleaner = itemForID(uuid);
    return cleaner && !cleaner->userDescription().isNull() ? cleaner->userDescription()
                                                           : QStringLiteral("");
}

QString CustomCleanerStore::makeNewCleaner()
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    // Named before it is added, so its own name does not count as taken and listeners first hear
    // of it with the final name.
    cleaner->setName(uniqueName(cleaner->name()));
    addCleaner(cleaner, false);
    return cleaner->uuid();
}

bool CustomCleanerStore::addCleaner(const VXCleanerPtr &cleaner, bool replaceExisting)
{
    if (!cleaner || (exists(cleaner->uuid()) && !replaceExisting))
        return false;
    // A replaced cleaner moves to the end: replacing A in A, B, C gives B, C, A. Through
    // replaceCleaner() it keeps its place.
    m_order.removeAll(cleaner->uuid());
    m_order.append(cleaner->uuid());
    keep(cleaner);
    changed();
    return true;
}

bool CustomCleanerStore::addCleanerNoNotify(const VXCleanerPtr &cleaner)
{
    if (!cleaner)
        return false;
    // Asked before keep() puts the cleaner into the map; a known uuid keeps its place in the
    // order. The database is not marked here, so read() can load cleaners without causing a write.
    const bool isNew = !exists(cleaner->uuid());
    keep(cleaner);
    if (isNew)
        m_order.append(cleaner->uuid());
    return true;
}

void CustomCleanerStore::replaceCleaner(const VXCleanerPtr &cleaner)
{
    if (addCleanerNoNotify(cleaner))
        changed();
}

void CustomCleanerStore::deleteID(const QString &uuid)
{
    if (!exists(uuid))
        return;
    m_order.removeAll(uuid);
    forget(uuid);
    changed();
}

QString CustomCleanerStore::duplicateID(const QString &uuid)
{
    const VXCleanerPtr source = itemForID(uuid);
    if (!source)
        return {};
    VXCleanerPtr copy = source->duplicateWithNewUUID();
    // The source already holds its name, so the copy gets a numbered one: a copy of "Trim" becomes
    // "Untitled 1" when that is free.
    copy->setName(uniqueName(source->name()));
    addCleaner(copy);
    return copy->uuid();
}

void CustomCleanerStore::renameID(const QString &uuid, const QString &name)
{
    const VXCleanerPtr cleaner = itemForID(uuid);
    if (!cleaner)
        return;
    cleaner->setName(name);
    changed();
}

void CustomCleanerStore::cleanerWasRenamed(const VXCleaner &)
{
    // An edit signal from the cleaner only marks the database, so the list's listeners hear of a
    // new name through this call.
    changed();
}

void CustomCleanerStore::sortCleaners(bool ascending)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(m_order.begin(), m_order.end(), [&](const QString &a, const QString &b) {
        const int order = collator.compare(nameForID(a), nameForID(b));
        // Both directions use a strict comparison, as std::stable_sort requires; names that
        // compare equal keep their earlier order either way.
        return ascending ? order < 0 : order > 0;
    });
    changed();
}

bool CustomCleanerStore::arrangeCleaners(const QStringList &uuids)
{
    // Anything but a reordering of the same uuids would lose cleaners from the order or list
    // uuids that have no cleaner.
    QStringList sortedNew = uuids;
    QStringList sortedOld = m_order;
    std::sort(sortedNew.begin(), sortedNew.end());
    std::sort(sortedOld.begin(), sortedOld.end());
    // Comparing sorted copies counts duplicates too: for A, B, C the list C, A, B is accepted,
    // while A, A, B and A, B are refused.
    if (sortedNew != sortedOld)
        return false;
    m_order = uuids;
    changed();
    return true;
}

QString CustomCleanerStore::uniqueName(const QString &name) const
{
    QSet<QString> taken;
    for (const QString &uuid : m_order)
        taken.insert(nameForID(uuid));
    if (!taken.contains(name))
        return name;
    const QByteArray format = VXModelText::localized("Untitled %d").toUtf8();
    QString candidate;
    // The lowest free number is taken: with "Untitled 1" and "Untitled 3" in use the result is
    // "Untitled 2". A translation has to keep the %d, since the loop ends only because the
    // candidates differ.
    for (qint64 n = 1;; ++n) {
        candidate = vx::format(format.constData(), n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

VXCleanerPtr CustomCleanerStore::testCleanerDefinition() const
{
    // No definition, or an empty one, means the default cleaner.
    if (m_testDefinition.isEmpty())
        return VXCleaner::defaultCleaner();
    return VXCleaner::cleanerWithDictionary(m_testDefinition);
}

void CustomCleanerStore::setTestCleanerDefinitionWithDictionary(const QVariantMap &dictionary)
{
    m_testDefinition = dictionary;
}

bool CustomCleanerStore::importCleanerWithContentsOfURL(const QString &path, vx::Error *error)
{
    vx::Error readError;
    const QVariant contents = VXCleanerFile::readPropertyList(path, &readError);
    if (contents.typeId() != QMetaType::QVariantMap) {
        // A file that was read but whose root is not a dictionary leaves no error behind, so a
        // reason is made here.
        if (!readError)
            readError = vx::Error(QStringLiteral("NSCocoaErrorDomain"), 3840,
                QStringLiteral("The file does not hold a cleaner dictionary."));
        vx::log("The cleaner file %@ cannot be imported: %@", path, readError);
        if (error)
            *error = readError;
        return false;
    }
    return importCleanerWithDictionary(contents.toMap(), error);
}

bool CustomCleanerStore::importCleanerWithDictionary(
    const QVariantMap &dictionary, vx::Error *error)
{
    if (!addCleanerWithDictionary(updateCleanerDictionaryFormat(dictionary), error))
        return false;
    // The database has to be marked before saveChanges(), which writes only what is needed.
    changed();
    // What was imported is on disk before anyone can run it.
    saveChanges();
    return true;
}

bool CustomCleanerStore::addCleanerWithDictionary(const QVariantMap &dictionary, vx::Error *error)
{
    // The dictionary must already be in the current format: it is not converted here, and
    // announcing the change is left to the caller.
    vx::Error refused;
    const VXCleanerPtr cleaner = cleanerFromDictionary(dictionary, &refused);
    if (!cleaner) {
        vx::log("A cleaner was not added: %@", refused);
        if (error)
            *error = refused;
        return false;
    }
    return addCleanerNoNotify(cleaner);
}

void CustomCleanerStore::read()
{
    qint64 version = 0;
    const QVariant data
        = m_database.retrieveObjectForKey(VXDatabase::CustomCleanersMember, &version);
    // Cleared so that reading again does not collect the same entries twice.
    m_unreadableEntries.clear();
    if (version != StoredVersion || data.typeId() != QMetaType::QVariantList) {
        // A member this version cannot read (a newer one wrote it, or it is damaged) must
        // survive the next write.
        m_database.keepMemberAsStored(VXDatabase::CustomCleanersMember);
        return;
    }
    // Stored cleaners are merged into those already held: a known uuid is replaced in its place, a
    // new one goes to the end.
    for (const QVariant &entry : data.toList()) {
        const VXCleanerPtr cleaner = entry.typeId() == QMetaType::QVariantMap
            ? cleanerFromDictionary(entry.toMap(), nullptr)
            : nullptr;
        if (cleaner) {
            addCleanerNoNotify(cleaner);
        } else {
            vx::log("A stored custom cleaner cannot be read; it is kept as it is.");
            m_unreadableEntries.append(entry);
        }
    }
    notifyCustomCleanerGroupChanged();
}

void CustomCleanerStore::write()
{
    QVariantList entries;
    entries.reserve(m_order.size() + m_unreadableEntries.size());
    for (const QString &uuid : std::as_const(m_order)) {
        if (const VXCleanerPtr cleaner = itemForID(uuid))
            entries.append(cleaner->dictionary());
    }
    // Unreadable entries follow the readable ones, each as an entry of its own: a stored A, X, B
    // with X unreadable is written back as A, B, X.
    entries.append(m_unreadableEntries);
    m_database.storeObject(entries, VXDatabase::CustomCleanersMember, StoredVersion);
}

bool CustomCleanerStore::saveChanges(vx::Error *error)
{
    vx::Error writeError;
    // write() runs from the observer that startup() registers, so a save made before startup()
    // does not bring the store's cleaners along.
    if (m_database.writeIfNeeded(&writeError))
        return true;
    vx::log("The custom cleaners could not be written: %@", writeError);
    if (error)
        *error = writeError;
    return false;
}

void CustomCleanerStore::changed()
{
    m_database.setNeedsWrite();
    notifyCustomCleanerGroupChanged();
}

void CustomCleanerStore::notifyCustomCleanerGroupChanged()
{
    // read() calls this without changed(), because loading is not a change that has to be written.
    vx::NotificationCenter::local().post(VXCustomCleanersChangedNotification, this);
}
