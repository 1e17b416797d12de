#pragma once

#include "model/legacy/vx6conversion.h"
#include "model/vxcleaner.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class CustomCleanerStore;
class GroupManager;

// What an import added, or why it added nothing.
struct VXImportResult {
    // The uuids of the cleaners added (or replaced), in order.
    QStringList cleaners;
    // The number of groups added.
    qsizetype groups = 0;
    // Why nothing was added; empty when something was.
    QString reason;
    // Classes of an old database that could not be read: the objects of those classes were
    // left out.
    QStringList unknownClasses;
    // The cleaner of an opened file that the person chose to keep as the store has it, rather
    // than replace or add beside; nothing was added then, and nothing went wrong.
    QString keptAsItWas;
    // Opened cleaners that differ from the stored cleaner of their identity, added beside it
    // under these names because nobody could be asked.
    QStringList keptBeside;

    bool addedAnything() const { return !cleaners.isEmpty() || groups > 0; }
    // What a person is told: what was added (or why nothing was) and what was left out.
    QString summary() const;
};

// Brings cleaners of older generations into the custom-cleaner store: single cleaner
// dictionaries of any format version (files opened or dropped by the user), the loose
// version-5 cleaner files and the previous generation's database, whose groups go to the
// group manager. Conversion never stops on a problem: each is logged and the import goes on.
//
// Format versions of a cleaner dictionary ("version"):
//   1     a version-5 cleaner file: upgraded to 3, then as 3
//   2, 3  the previous generation: read as VX6Cleaner and converted
//   4     the current format, taken as it is
//   other not importable
//
// Main thread only.
class VXCleanerImporter
{
public:
    static inline const QString DatabaseFileName = QStringLiteral("vermilox6.vxDatabase");

    // What becomes of an opened cleaner whose identity the store has already, with other
    // contents (edited since it was opened before, or another version of the same cleaner).
    enum class OpenedCleanerChoice {
        Replace, // the opened cleaner takes the stored one's place in the list
        KeepBoth, // the opened cleaner is added as well, under a new identity and name
        Cancel, // the stored cleaner stays as it is and nothing is added
    };
    // Asks the person; without one (nobody to ask), both are kept, so that nothing is lost,
    // and the result says so (keptBeside).
    using OpenedCleanerQuestion
        = std::function<OpenedCleanerChoice(const VXCleaner &stored, const VXCleaner &opened)>;

    // An importer over the given store and group manager (groups are skipped without one).
    VXCleanerImporter(CustomCleanerStore &store, GroupManager *groups);
    // An importer over the shared store and the shared group manager.
    static VXCleanerImporter importManager();

    // ---- Entry points of the application ----

    // Makes the custom-cleaner store bring every stored or imported dictionary through
    // updateCleanerDictionaryFormat(), so older formats read everywhere, and gives the
    // conversion of old style steps its font look-up (the engine's installed fonts). Call once
    // at start.
    static void install(VX6Conversion::FontLookup fonts = {});
    // Opens a cleaner file of any generation (or a dropped old database) into the shared
    // store: what was added, or why nothing was (see importFromPath).
    static VXImportResult importFile(const QString &path, const OpenedCleanerQuestion &ask = {});
    // Whether the previous generation's database lies in the Application Support folder;
    // the application offers the import while this holds and the store has no cleaner.
    static bool olderDatabaseExists();
    // The first-launch import (and the user's command to import older data): the old
    // database, else the version-5 files, into the shared store and groups.
    static VXImportResult importOlderData();

    // ---- The importer's operations ----

    // A new dictionary in the current format, or an empty one when the version is not
    // importable.
    static QVariantMap updateCleanerDictionaryFormat(const QVariantMap &dictionary);
    // The current cleaner a dictionary of any importable version stands for; none (with the
    // reason) otherwise.
    static VXCleanerPtr cleanerFromDictionary(
        const QVariantMap &dictionary, QString *reason = nullptr);

    // Adds the cleaner of a dictionary of any importable version; others are ignored. The
    // added cleaner's uuid, or an empty string.
    QString importFromDictionary(const QVariantMap &dictionary);
    // Reads a property-list dictionary file and imports it; what was added or why not. A file
    // larger than VXCleanerFile::MaximumFileSize is refused before it is read. A cleaner the
    // store has already is left as it is when the file holds the same, and otherwise `ask`
    // decides. Every path that opens a cleaner file comes here. What was added is written to
    // the data package before this returns.
    VXImportResult importFromPath(const QString &path, const OpenedCleanerQuestion &ask = {});

    // The old database's cleaners (as current dictionaries) and groups (in the old group
    // dictionary form): {"cleaners", "groups"}, both always present. *decoded tells whether
    // the file was read and decoded to a root object; *unknownClasses lists the classes of
    // the archive that could not be read.
    QVariantMap importV6DatabaseFile(
        const QString &path, bool *decoded = nullptr, QStringList *unknownClasses = nullptr) const;
    // Adds what importV6DatabaseFile() found to the store and the group manager. A cleaner the
    // store has with other contents is kept, and the database's added beside it.
    VXImportResult addDatabaseRecord(const QVariantMap &record);
    // True when the database in the Application Support folder was read and decoded.
    bool importVermilox6Database(VXImportResult *result = nullptr);
    // True when at least one version-5 file was found.
    bool importVermilox5Database(VXImportResult *result = nullptr);
    // The version-5 files as a database record (current dictionaries, no groups).
    QVariantMap importV5DatabaseData() const;
    // The database, and only when it could not be read, the version-5 files.
    VXImportResult importFromOlderDatabases();

    static QString databasePath();

    // Whether two cleaners hold the same (their sub-routines' identities aside).
    static bool sameCleaner(const VXCleaner &a, const VXCleaner &b);

private:
    // Adds the cleaner of an opened file, asking when the store has it with other contents.
    void addOpenedCleaner(
        const VXCleanerPtr &cleaner, const OpenedCleanerQuestion &ask, VXImportResult &result);
    // "name 2", "name 3"...: the first no cleaner of the store has.
    QString nameBeside(const QString &name) const;

    CustomCleanerStore &m_store;
    GroupManager *m_groups;
};
