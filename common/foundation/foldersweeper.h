#pragma once

#include "platform/core/error.h"

#include <QByteArrayView>
#include <QString>

#include <utility>
#include <vector>

class FolderSweeper;

// Failures are errors of this domain with the platform's status numbers as codes.
inline const QString OSStatusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
enum SweepStatus : int {
    ParamErr = -50, // no delegate, or no usable start path
    NotAFolderErr = -1407, // the start path is not a folder
    NoSuchVolumeErr = -35,
    FileNotFoundErr = -43,
    IOErr = -36, // any other failure of the file system
    BadNameErr = -37, // a path too long
    DirectoryNotFoundErr = -120, // a part of the path is not a folder
    MemoryFullErr = -108,
    AccessDeniedErr = -5000,
};

// The file system's date form: 48 bits of whole seconds since 1 January 1904 and 16 bits of
// fraction in units of 1/65536 s.
struct UTCDateTime {
    quint64 seconds = 0; // only the low 48 bits are used
    quint16 fraction = 0;

    friend bool operator==(const UTCDateTime &, const UTCDateTime &) = default;
};

// What the sweep reads of an item, field by field as the caller asks for them (the bits have
// the platform's values so stored requests keep their meaning). Fields not asked for stay zero;
// the node flags are always filled, since the sweep itself needs them.
struct CatalogInfo {
    enum Bits : quint32 {
        NodeFlags = 0x2,
        Volume = 0x4, // device
        NodeID = 0x10, // inode
        ContentModificationDate = 0x40,
        AttributeModificationDate = 0x80,
        AccessDate = 0x100,
        Permissions = 0x400, // owner, group and mode
        DataSizes = 0x4000,
    };
    enum NodeFlag : quint16 {
        NodeIsDirectory = 0x10,
    };

    quint16 nodeFlags = 0;
    quint64 volume = 0;
    quint64 nodeID = 0;
    UTCDateTime contentModificationDate;
    UTCDateTime attributeModificationDate;
    UTCDateTime accessDate;
    quint32 userID = 0;
    quint32 groupID = 0;
    quint32 mode = 0;
    quint64 dataLogicalSize = 0;
    quint64 dataPhysicalSize = 0;
};

// An item of the tree as the sweep hands it over: its path (a symbolic link that was followed
// stands for its target's path).
struct FileRef {
    QString path;
};

// Decides which folders the sweep enters and which files it accepts.
class FolderSweeperDelegate
{
public:
    virtual ~FolderSweeperDelegate() = default;

    // For a folder, true enters it; for any other item, true accepts it.
    virtual bool sweeperShouldProcessObject(FolderSweeper &sweeper, const FileRef &ref,
        const QString &name, const CatalogInfo &info, bool isFolder)
        = 0;

    // A delegate that wants the contents of the files it accepts answers true here; it then
    // gets each accepted file mapped into memory (valid only during the call).
    virtual bool wantsFileContents() const { return false; }
    virtual void sweeperProcessFile(FolderSweeper &sweeper, const FileRef &ref, const QString &name,
        const CatalogInfo &info, QByteArrayView contents)
    {
        Q_UNUSED(sweeper)
        Q_UNUSED(ref)
        Q_UNUSED(name)
        Q_UNUSED(info)
        Q_UNUSED(contents)
    }
};

// Walks a folder tree synchronously, depth first, in the order the file system returns the
// items (nothing is sorted), and lets a delegate choose what to enter and accept. Symbolic
// links stand in for aliases: with followsLinks() on (the default), each link is resolved one
// level at a time, at most 32 levels, and its target is offered under the link's name; a link
// whose target is gone is offered as it is.
//
// A folder that is already being swept higher up the current path (reached again through a
// link) is skipped, so a link to an ancestor never makes the sweep recurse forever.
//
// Failures inside the tree never stop the sweep: the first one is recorded and the walk goes
// on. Only an unusable start path or a start folder that cannot be opened make it fail.
class FolderSweeper
{
public:
    // Launch Services item flags, with the platform's values.
    enum ItemFlag : quint32 {
        ItemIsPlainFile = 0x1,
        ItemIsPackage = 0x2,
        ItemIsContainer = 0x8,
        ItemIsAliasFile = 0x10,
        ItemIsSymlink = 0x20,
        ItemIsInvisible = 0x40,
    };

    // Seconds between 1 January 1904 and the reference date 1 January 2001.
    static constexpr qint64 EpochOffset = 3061152000;

    FolderSweeper() = default;
    static FolderSweeper folderSweeper() { return {}; }

    FolderSweeperDelegate *delegate() const { return m_delegate; }
    // Not owned.
    void setDelegate(FolderSweeperDelegate *delegate) { m_delegate = delegate; }
    bool followsLinks() const { return m_followsLinks; }
    void setFollowsLinks(bool follows) { m_followsLinks = follows; }
    // Ends the sweep, at every level, after the current item.
    void stop() { m_stop = true; }

    // Sweeps the folder, reading the catalog fields in `infoBits` for every item. True when
    // the folder was swept; *error receives the first failure met (also when inner failures
    // did not stop the sweep) or is cleared.
    bool sweepFolder(const QString &path, quint32 infoBits, vx::Error *error);

    // The path of a reference; nullptr means the current item: the file being handed to
    // sweeperProcessFile while that runs, else the item being offered.
    QString pathForRef(const FileRef *ref = nullptr) const;
    quint32 itemFlagsForRef(const FileRef *ref = nullptr, QString *extension = nullptr) const;

    static bool refForPath(const QString &path, FileRef *outRef, bool *isFolder);
    static QString pathForRef(const FileRef &ref);
    static quint32 itemFlagsForRef(const FileRef &ref, QString *extension);

    static double intervalFromUTCDateTime(UTCDateTime dateTime);
    static UTCDateTime UTCDateTimeFromInterval(double interval);

private:
    struct FolderId {
        quint64 device;
        quint64 inode;
        friend bool operator==(const FolderId &, const FolderId &) = default;
    };

    bool sweepLevel(const QString &folder, int level, quint32 infoBits);
    void offerItem(const QString &folder, const QString &name, quint32 infoBits);
    void handOverContents(const QString &name, const CatalogInfo &info);
    void record(int status, const QString &what, const QString &path);
    void recordErrno(int errorNumber, const QString &what, const QString &path);

    FolderSweeperDelegate *m_delegate = nullptr;
    bool m_followsLinks = true;
    bool m_stop = false;
    FileRef m_object; // the item being offered
    QString m_path; // the file being handed over, only during that call
    vx::Error m_error; // the first failure of the sweep
    std::vector<FolderId> m_openFolders; // the folders on the current path, root first
};
