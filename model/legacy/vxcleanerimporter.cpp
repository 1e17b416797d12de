/*
 * Brings cleaner data of several format versions into the current form and hands it to the store,
 * with any groups going to the group manager. A single dictionary is converted by
 * cleanerFromDictionary(), while a keyed-archive database goes through importV6DatabaseFile(),
 * which yields a plain record for addDatabaseRecord(). Opened files and database records then meet
 * in addOpenedCleaner(), where the uuid decides between adding, leaving alone and asking; the
 * version-5 import adds straight to the store. Outcomes are gathered in a VXImportResult, and some
 * steps replace it whole, so the order in which its fields are filled matters.
 */
#include "model/legacy/vxcleanerimporter.h"

#include "common/foundation/stringutilities.h"
#include "common/foundation/supportfolder.h"
#include "model/cleanerfile.h"
#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/legacy/v5upgrader.h"
#include "model/legacy/vx6archiving.h"
#include "model/legacy/vx6conversion.h"
#include "model/plistvalue.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <QFileInfo>
#include <QUuid>

namespace
{

// The record built by importV6DatabaseFile() and importV5DatabaseData() uses these two keys, and
// addDatabaseRecord() reads it back with them.
const QString CleanersKey = QStringLiteral("cleaners");
const QString GroupsKey = QStringLiteral("groups");
const QString VersionKey = QStringLiteral("version");

// Versions of the cleaner dictionary, by generation.
constexpr qint64 Version5File = 1;
// Both of these numbers take the same route through VX6Cleaner. PreviousFormat is also the upper
// bound of what updateCleanerDictionaryFormat() converts.
constexpr qint64 PreviousFormatOld = 2;
constexpr qint64 PreviousFormat = 3;

// Names the cleaners of files that carry no identity (see importFromPath).
const QUuid FileIdentityNamespace { QStringLiteral("6f1b2c1e-4d0a-4a57-9a47-3c0e6f1d2b90") };

QString quoted(const QString &path)
{
    return u'\u201c' + QFileInfo(path).fileName() + u'\u201d';
}

// A keyed archive is a property-list dictionary too; this key tells it from a cleaner.
bool isKeyedArchive(const QVariantMap &contents)
{
    // Both keys are required, so a cleaner dictionary that happens to hold just one of them is
    // still treated as a cleaner.
    return contents.contains(QStringLiteral("$archiver"))
        && contents.contains(QStringLiteral("$objects"));
}

} // namespace

// The text starts with the counts or, when nothing was added, with the reason, which can be empty
// after a Cancel. The later sentences therefore put a space in front only when some text precedes
// them. keptAsItWas has no sentence here, so a caller that wants to mention it must do so itself.
QString VXImportResult::summary() const
{
    QString text;
    if (!addedAnything())
        text = reason;
    else if (groups == 0)
        text = vx::format(
            cleaners.size() == 1 ? "%ld cleaner was imported." : "%ld cleaners were imported.",
            qint64(cleaners.size()));
    else
        text = vx::format(
            "%ld cleaners and %ld groups were imported.", qint64(cleaners.size()), qint64(groups));
    for (const QString &name : keptBeside) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" "))
            + vx::format("A cleaner of yours differs from the one opened; both are kept, the "
                         "opened one as \u201c%@\u201d.",
                name);
    }
    if (!unknownClasses.isEmpty()) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" "))
            + vx::format("Objects of classes that cannot be read were left out: %@.",
                unknownClasses.join(QStringLiteral(", ")));
    }
    return text;
}

// The importer owns neither object and keeps only a reference and a pointer, so both must outlive
// it.
VXCleanerImporter::VXCleanerImporter(CustomCleanerStore &store, GroupManager *groups)
    : m_store(store)
    , m_groups(groups)
{
}

VXCleanerImporter VXCleanerImporter::importManager()
{
    return VXCleanerImporter(CustomCleanerStore::shared(), &GroupManager::sharedManager());
}

void VXCleanerImporter::install(VX6Conversion::FontLookup fonts)
{
    CustomCleanerStore::setFormatUpdater(&VXCleanerImporter::updateCleanerDictionaryFormat);
    VX6Conversion::setFontLookup(std::move(fonts));
}

VXImportResult VXCleanerImporter::importFile(const QString &path, const OpenedCleanerQuestion &ask)
{
    return importManager().importFromPath(path, ask);
}

bool VXCleanerImporter::olderDatabaseExists()
{
    return QFileInfo::exists(databasePath());
}

VXImportResult VXCleanerImporter::importOlderData()
{
    return importManager().importFromOlderDatabases();
}

QString VXCleanerImporter::databasePath()
{
    return DirectoryLocations::fileInApplicationSupportDirectory(DatabaseFileName);
}

QVariantMap VXCleanerImporter::updateCleanerDictionaryFormat(const QVariantMap &dictionary)
{
    // A missing version counts as 0, which falls below Version5File and so gives an empty
    // dictionary.
    const qint64 version = VXPlistValue::integer(dictionary, VersionKey).value_or(0);
    if (version == VXCleaner::CurrentFormatVersion)
        return dictionary;
    // The current version has already returned, so this leaves 1 to 3 for conversion. A version 5
    // dictionary, for example, comes back empty instead of being read with the wrong rules.
    if (version < Version5File || version > PreviousFormat)
        return {};
    const VXCleanerPtr cleaner = cleanerFromDictionary(dictionary);
    return cleaner ? cleaner->dictionary() : QVariantMap();
}

VXCleanerPtr VXCleanerImporter::cleanerFromDictionary(
    const QVariantMap &dictionary, QString *reason)
{
    // Lets each refusal be a single return. The reason is written only on refusal, so on success
    // the caller's string keeps what it held.
    const auto refuse = [&](const QString &why) -> VXCleanerPtr {
        if (reason)
            *reason = why;
        return nullptr;
    };
    const std::optional<qint64> version = VXPlistValue::integer(dictionary, VersionKey);
    if (!version)
        return refuse(QStringLiteral("it has no format version"));
    switch (*version) {
    case VXCleaner::CurrentFormatVersion: {
        // Only dictionaries already in the current format are checked this way; the older ones are
        // rebuilt by the conversion below.
        const QString problem = VXCleanerFile::problemWithDictionary(dictionary);
        if (!problem.isEmpty())
            return refuse(problem);
        return VXCleaner::cleanerWithDictionary(dictionary);
    }
    case PreviousFormatOld:
    case PreviousFormat:
        return VX6Conversion::convertedCleaner(*VX6Cleaner::cleanerWithDictionary(dictionary));
    case Version5File:
        // Two steps in a row: the upgrader first brings the dictionary to the previous
        // generation's form, then the same conversion as for versions 2 and 3 applies.
        return VX6Conversion::convertedCleaner(*VX6Cleaner::cleanerWithDictionary(
            V5Upgrader::defaultUpgrader().convertV5toV6Format(dictionary)));
    default:
        return refuse(vx::format("its format version %ld cannot be imported", *version));
    }
}

QString VXCleanerImporter::importFromDictionary(const QVariantMap &dictionary)
{
    const VXCleanerPtr cleaner = cleanerFromDictionary(dictionary);
    if (!cleaner)
        return {};
    // The cleaner goes to the store without the comparison that addOpenedCleaner() makes, and
    // nobody is asked. Saving here means that a run over several dictionaries saves after each one
    // added.
    m_store.addCleaner(cleaner);
    m_store.saveChanges();
    return cleaner->uuid();
}

VXImportResult VXCleanerImporter::importFromPath(
    const QString &path, const OpenedCleanerQuestion &ask)
{
    VXImportResult result;
    vx::Error error;
    const QVariant contents = VXCleanerFile::readPropertyList(path, &error);
    if (!error.isNull()) {
        result.reason = vx::format(
            "The file %@ could not be read: %@", quoted(path), error.localizedDescription());
    } else if (contents.typeId() != QMetaType::QVariantMap) {
        result.reason = vx::format("The file %@ does not hold a cleaner.", quoted(path));
    } else if (isKeyedArchive(contents.toMap())) {
        bool decoded = false;
        QStringList unknown;
        // The file is read again from its path here, because the unarchiver needs the raw bytes
        // and not the property list parsed above.
        const QVariantMap record = importV6DatabaseFile(path, &decoded, &unknown);
        if (!decoded)
            result.reason = vx::format("The file %@ is not a database of cleaners.", quoted(path));
        else
            result = addDatabaseRecord(record);
        // This must follow the assignment from addDatabaseRecord(), which replaces the whole
        // result and would wipe the list. It is set after a failed decoding too.
        result.unknownClasses = unknown;
        // A database whose objects were all of unreadable classes ends up with both this reason
        // and the class list, and summary() then tells both.
        if (decoded && !result.addedAnything())
            result.reason
                = vx::format("The database %@ holds no cleaners or groups.", quoted(path));
    } else {
        QString why;
        const QVariantMap dictionary = contents.toMap();
        if (const VXCleanerPtr cleaner = cleanerFromDictionary(dictionary, &why)) {
            // A cleaner with no identity of its own (a version-5 file never keeps one) takes
            // one from what the file holds, so that opening the same file again replaces the
            // cleaner it added instead of adding a second one.
            if (VXPlistValue::integer(dictionary, VersionKey) == Version5File
                || !VXPlistValue::string(dictionary, QStringLiteral("uuid")))
                cleaner->setUuid(StringUtilities::stringWithUUID(QUuid::createUuidV5(
                    FileIdentityNamespace, vx::PropertyList::write(dictionary))));
            addOpenedCleaner(cleaner, ask, result);
        } else {
            result.reason
                = vx::format("The cleaner in %@ cannot be imported: %@.", quoted(path), why);
        }
    }
    // An import is on disk when it lands, not when the application quits.
    if (result.addedAnything())
        m_store.saveChanges();
    // A Cancel leaves all three of these empty, so it is not logged a second time after
    // addOpenedCleaner() has logged it.
    if (!result.reason.isEmpty() || !result.unknownClasses.isEmpty()
        || !result.keptBeside.isEmpty())
        vx::log("%@", result.summary());
    return result;
}

void VXCleanerImporter::addOpenedCleaner(
    const VXCleanerPtr &cleaner, const OpenedCleanerQuestion &ask, VXImportResult &result)
{
    // The uuid alone decides whether the store has this cleaner, so importFromPath() must have
    // given it a derived identity before calling.
    const VXCleanerPtr stored = m_store.itemForID(cleaner->uuid());
    if (!stored) {
        m_store.addCleaner(cleaner);
        result.cleaners.append(cleaner->uuid());
        return;
    }
    // Opened again as it was: nothing to take, and the cleaner keeps its place.
    if (sameCleaner(*stored, *cleaner)) {
        // The uuid is reported although the store did not change, so addedAnything() is true and
        // the caller does not have to explain an empty import.
        result.cleaners.append(cleaner->uuid());
        return;
    }
    // The stored one was edited since, or the file holds another version: the person decides
    // which to keep; nobody to ask keeps both, and says so.
    switch (ask ? ask(*stored, *cleaner) : OpenedCleanerChoice::KeepBoth) {
    case OpenedCleanerChoice::Replace:
        m_store.replaceCleaner(cleaner);
        result.cleaners.append(cleaner->uuid());
        return;
    case OpenedCleanerChoice::KeepBoth: {
        // The copy needs its own uuid because the stored cleaner already answers to the opened
        // one's. The name changes as well, so that the two can be told apart in the list.
        const VXCleanerPtr copy = cleaner->duplicateWithNewUUID();
        copy->setName(nameBeside(cleaner->name()));
        m_store.addCleaner(copy);
        result.cleaners.append(copy->uuid());
        // A person who chose KeepBoth already knows about the copy; only the unasked case has to
        // be reported.
        if (!ask)
            result.keptBeside.append(copy->name());
        return;
    }
    case OpenedCleanerChoice::Cancel:
        // Nothing goes into cleaners, so addedAnything() stays false for an opened file and
        // nothing is saved.
        result.keptAsItWas = stored->uuid();
        vx::log("The cleaner \u201c%@\u201d was kept as it was: the opened one was not taken.",
            stored->name());
        return;
    }
}

bool VXCleanerImporter::sameCleaner(const VXCleaner &a, const VXCleaner &b)
{
    // Converting an older format names its sub-routines afresh each time: only what a person
    // edits counts.
    const auto contents = [](const VXCleaner &cleaner) {
        // The changes are made to a copy of the dictionary and its nested lists, so neither
        // cleaner is altered by the comparison.
        QVariantMap dictionary = cleaner.dictionary();
        QVariantList routines = dictionary.value(QStringLiteral("sub_list")).toList();
        for (QVariant &routine : routines) {
            QVariantMap map = routine.toMap();
            map.remove(QStringLiteral("uuid"));
            routine = map;
        }
        // The edited list has to be written back because toList() returned a copy. A dictionary
        // without "sub_list" gains an empty one here, so a missing list and an empty list compare
        // as equal.
        dictionary.insert(QStringLiteral("sub_list"), routines);
        return dictionary;
    };
    return contents(a) == contents(b);
}

QString VXCleanerImporter::nameBeside(const QString &name) const
{
    const QStringList taken = m_store.arrayOfNames();
    for (qint64 n = 2;; ++n) {
        // With "Tidy" and "Tidy 2" in the store, n = 2 is taken and n = 3 gives "Tidy 3". The loop
        // ends because the store holds a finite number of names.
        const QString candidate = vx::format("%@ %ld", name, n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QVariantMap VXCleanerImporter::importV6DatabaseFile(
    const QString &path, bool *decoded, QStringList *unknownClasses) const
{
    QVariantList cleaners;
    QVariantList groups;
    if (decoded)
        *decoded = false;
    // A file that cannot be read is logged and gives two empty lists with *decoded still false,
    // which is how callers tell it from a database that is merely empty.
    vx::Error readError;
    if (const std::optional<QByteArray> bytes
        = VXCleanerFile::readWhole(path, VXCleanerFile::MaximumFileSize, &readError);
        !bytes) {
        vx::log("The database %@ could not be read: %@", path, readError.localizedDescription());
    } else {
        vx::KeyedUnarchiver unarchiver(*bytes);
        VX6Archiving::prepareUnarchiver(unarchiver, unknownClasses);
        // The unarchiver has to be prepared before this call. Errors are looked at only
        // afterwards, since decoding the root is what brings them up.
        const QVariant root = unarchiver.decodeObject(QStringLiteral("root"));
        if (unarchiver.hasError())
            vx::log("The database %@ could not be decoded: %@", path,
                unarchiver.error().localizedDescription());
        if (root.isValid() && !unarchiver.hasError()) {
            if (decoded)
                *decoded = true;
            // A root that is not a dictionary becomes an empty map here: *decoded is already true,
            // but both lists stay empty.
            const QVariantMap contents = root.toMap();
            const QVariant list = contents.value(QStringLiteral("cleanerList"));
            // The exact type is checked first, so a missing key or an object of another class is
            // skipped and the groups are still read.
            if (list.metaType() == QMetaType::fromType<VX6CleanerListPtr>())
                for (const VX6CleanerPtr &cleaner : list.value<VX6CleanerListPtr>()->items)
                    cleaners.append(VX6Conversion::convertedCleaner(*cleaner)->dictionary());
            const QVariant groupList = contents.value(QStringLiteral("groupList"));
            if (groupList.metaType() == QMetaType::fromType<VX6GroupListPtr>())
                groups = groupList.value<VX6GroupListPtr>()->arrayOfDictionaries();
        }
    }
    return { { CleanersKey, cleaners }, { GroupsKey, groups } };
}

VXImportResult VXCleanerImporter::addDatabaseRecord(const QVariantMap &record)
{
    VXImportResult result;
    for (const QVariant &entry : record.value(CleanersKey).toList())
        addOpenedCleaner(VXCleaner::cleanerWithDictionary(entry.toMap()), {}, result);
    const QVariantList groups = record.value(GroupsKey).toList();
    // The count is set only when a group manager took the groups. Without one it stays 0, and
    // summary() does not claim groups that were dropped.
    if (m_groups && !groups.isEmpty()) {
        m_groups->importGroupFromArrayOfDictionaries(groups);
        result.groups = groups.size();
    }
    // Saving here serves importVermilox6Database(), which does not pass through importFromPath().
    if (result.addedAnything())
        m_store.saveChanges();
    return result;
}

bool VXCleanerImporter::importVermilox6Database(VXImportResult *result)
{
    bool decoded = false;
    QStringList unknown;
    VXImportResult added
        = addDatabaseRecord(importV6DatabaseFile(databasePath(), &decoded, &unknown));
    added.unknownClasses = unknown;
    // The caller's result is replaced, not extended, even when decoding failed. It therefore has
    // to run before importVermilox5Database(), which appends.
    if (result)
        *result = added;
    // The answer is about decoding, not about additions: a readable but empty database gives true,
    // and importFromOlderDatabases() then leaves the version-5 files alone.
    return decoded;
}

bool VXCleanerImporter::importVermilox5Database(VXImportResult *result)
{
    const QVariantList dictionaries = V5Upgrader::defaultUpgrader().importAllVermilox5Files();
    for (const QVariant &dictionary : dictionaries) {
        const QString uuid = importFromDictionary(dictionary.toMap());
        if (result && !uuid.isEmpty())
            result->cleaners.append(uuid);
    }
    // True means that files were found, even if none of them gave a cleaner; the uuids in the
    // result tell what was really added.
    return !dictionaries.isEmpty();
}

QVariantMap VXCleanerImporter::importV5DatabaseData() const
{
    QVariantList cleaners;
    // Nothing reaches the store here; the dictionaries are only converted and put into the same
    // two-key shape that importV6DatabaseFile() returns.
    for (const QVariant &dictionary : V5Upgrader::defaultUpgrader().importAllVermilox5Files())
        cleaners.append(updateCleanerDictionaryFormat(dictionary.toMap()));
    return { { CleanersKey, cleaners }, { GroupsKey, QVariantList() } };
}

VXImportResult VXCleanerImporter::importFromOlderDatabases()
{
    VXImportResult result;
    if (!importVermilox6Database(&result))
        importVermilox5Database(&result);
    if (!result.addedAnything())
        result.reason = QStringLiteral("No cleaners of an earlier version were found.");
    return result;
}
