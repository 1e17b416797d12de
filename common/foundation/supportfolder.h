#pragma once

#include "platform/core/error.h"

#include <QString>

// The per-user folder where every deliverable of the suite keeps its own files:
// "$XDG_DATA_HOME/Vermilox" (by default "~/.local/share/Vermilox"). Every deliverable asks for
// the same name, so the main application and its clients always meet in one folder.
//
// Failures answer a null QString and leave a line in the system log.
class DirectoryLocations
{
public:
    // The platform's numbers for the folders and domains a caller may ask for. Only the
    // Application Support folder of the user domain has a place on this system.
    enum SearchPathDirectory {
        ApplicationSupportDirectory = 14,
    };
    enum SearchPathDomainMask {
        UserDomainMask = 1,
        LocalDomainMask = 2,
        NetworkDomainMask = 4,
        SystemDomainMask = 8,
    };

    static inline const QString ErrorDomain = QStringLiteral("DirectoryLocationDomain");
    enum ErrorCode {
        NoPathFoundError = 0,
        FileExistsAtLocationError = 1,
    };

    // The folder's name inside the user's data folder, the same for every deliverable.
    static inline const QString FolderName = QStringLiteral("Vermilox");

    // The folder for the directory in the domain, with the component appended when not empty,
    // created with its parents when missing. A null string on failure, with *error set
    // (domain DirectoryLocationDomain, or the creation's own error); *error is cleared on
    // success.
    static QString findOrCreateDirectory(SearchPathDirectory directory, SearchPathDomainMask domain,
        const QString &appendComponent, vx::Error *error);

    // "<data folder>/Vermilox", created when missing.
    static QString applicationSupportDirectory();
    // "<data folder>/<name>", created when missing.
    static QString applicationSupportDirectoryWithName(const QString &name);
    // "<data folder>/<name>" without looking at the disk: never creates anything, so a client
    // that only reads the shared files does not make the folder appear.
    static QString readOnlyApplicationSupportDirectoryWithName(const QString &name);
    // A folder (a relative path such as "a/b" is fine) inside applicationSupportDirectory(),
    // created with its parents when missing.
    static QString applicationSupportSubDirectory(const QString &component);
    // The path of a file inside applicationSupportDirectory(); the file is neither looked for
    // nor created.
    static QString fileInApplicationSupportDirectory(const QString &fileName);

private:
    // The user's data folder, or a null string when the system names none.
    static QString userDataFolder();
};
