#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;
class FileWatcher;

// The names under which a watcher reports what happened to a watched path.
inline const QString FileWatcherFileRenamedNotification
    = QStringLiteral("UKKQueueFileRenamedNotification");
inline const QString FileWatcherFileWrittenToNotification
    = QStringLiteral("UKKQueueFileWrittenToNotification");
inline const QString FileWatcherFileDeletedNotification
    = QStringLiteral("UKKQueueFileDeletedNotification");
inline const QString FileWatcherFileAttributesChangedNotification
    = QStringLiteral("UKKQueueFileAttributesChangedNotification");
inline const QString FileWatcherFileSizeIncreasedNotification
    = QStringLiteral("UKKQueueFileSizeIncreasedNotification");
inline const QString FileWatcherFileLinkCountChangedNotification
    = QStringLiteral("UKKQueueFileLinkCountChangedNotification");
inline const QString FileWatcherFileAccessRevocationNotification
    = QStringLiteral("UKKQueueFileAccessRevocationNotification");

class FileWatcherDelegate
{
public:
    virtual ~FileWatcherDelegate() = default;
    virtual void watcherReceivedNotification(
        FileWatcher &watcher, const QString &notification, const QString &path)
        = 0;
};

// Watches files and folders for changes through inotify and reports each change under one of
// the names above: to the delegate, and, when there is no delegate or alwaysNotify() is set,
// as a notification of the local notification centre with the watcher as object and the user
// info {"path" = the path as it was added}.
//
// Reports are made on the thread that owns the watcher (the main thread for the shared one),
// from its event loop; processPendingEvents() reports what is queued at once.
//
// A watched file is held open for notification only (O_PATH): its size and link count stay
// readable after a rename, and its deletion is reported when its last name goes, even while
// another program still has it open. A folder is not held open, so removing it is never
// delayed by the watcher; a change of its entries counts as a write to it.
class FileWatcher : public QObject
{
public:
    // What to watch for; the values of the platform's kernel event filter.
    enum Event : quint32 {
        NoteDelete = 0x1,
        NoteWrite = 0x2,
        NoteExtend = 0x4,
        NoteAttrib = 0x8,
        NoteLink = 0x10,
        NoteRename = 0x20,
        NoteRevoke = 0x40,
    };
    // Deletion, writes, attribute changes and renaming.
    static constexpr quint32 DefaultEvents = NoteDelete | NoteWrite | NoteAttrib | NoteRename;

    explicit FileWatcher(QObject *parent = nullptr);
    ~FileWatcher() override;

    static FileWatcher &sharedFileWatcher();

    FileWatcherDelegate *delegate() const { return m_delegate; }
    // Not owned.
    void setDelegate(FileWatcherDelegate *delegate) { m_delegate = delegate; }
    bool alwaysNotify() const { return m_alwaysNotify; }
    void setAlwaysNotify(bool always) { m_alwaysNotify = always; }

    // Start watching; false when the path cannot be watched (it does not exist, or the
    // system's watch limit is reached). A path added twice is reported twice.
    bool addPath(const QString &path) { return addPathToQueue(path, DefaultEvents); }
    bool addPathToQueue(const QString &path, quint32 events);
    // Stop watching every entry of the path.
    void removePath(const QString &path) { removePathFromQueue(path); }
    void removePathFromQueue(const QString &path);
    void removeAllPathsFromQueue();

    // Reads the events the system has queued and reports them now.
    void processPendingEvents();

private:
    struct Watch {
        QString path;
        quint32 events = 0;
        int wd = -1; // the inotify watch, shared by every entry of the same file
        int fd = -1; // files only: held open for notification
        bool isFolder = false;
        qint64 size = 0;
        nlink_t links = 0;
        bool deleteReported = false;
    };

    QStringList notificationsFor(Watch &watch, quint32 mask);
    void report(const QString &notification, const QString &path);
    void closeWatch(const Watch &watch, const char *context);

    int m_inotify = -1;
    QSocketNotifier *m_notifier = nullptr;
    FileWatcherDelegate *m_delegate = nullptr;
    bool m_alwaysNotify = false;
    std::vector<Watch> m_watches;
};
