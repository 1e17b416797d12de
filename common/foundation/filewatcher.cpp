/*
 * Turns inotify events into named change reports. Adding a path stores a Watch with the file's
 * size and link count; when the socket notifier fires, processPendingEvents() drains the
 * descriptor, matches each event to its entries by watch number, lets notificationsFor() compare
 * the stored state with the present one, and hands the names to report(). Several entries can
 * share one watch number, so matching and removal go through the whole list. A negative m_inotify
 * means setup failed, and then nothing can be added or read.
 */
#include "common/foundation/filewatcher.h"

#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Everything a watch can report; each entry then keeps only what it asked for.
constexpr quint32 WatchedInotifyEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF
    | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr quint32 EntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

FileWatcher::FileWatcher(QObject *parent)
    : QObject(parent)
{
    // Non-blocking mode lets the read loop end with EAGAIN once the queue is empty instead of
    // stalling the event loop.
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) {
        vx::log("Error in UKKQueue watcherThread: %@", errnoText(errno));
        return;
    }
    m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { processPendingEvents(); });
}

FileWatcher::~FileWatcher()
{
    for (const Watch &watch : m_watches)
        closeWatch(watch, "dealloc: Couldn't close file descriptor (%ld)");
    m_watches.clear();
    // The notifier goes before the descriptor is closed, so it never listens on a number that is
    // closed or already reused.
    delete m_notifier;
    if (m_inotify >= 0)
        ::close(m_inotify);
}

FileWatcher &FileWatcher::sharedFileWatcher()
{
    static FileWatcher *shared = new FileWatcher; // lives as long as the process
    return *shared;
}

bool FileWatcher::addPathToQueue(const QString &path, quint32 events)
{
    if (m_inotify < 0 || path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // stat() follows links, as do the open and the watch below, so a symbolic link is watched
    // through to its target.
    if (::stat(native.constData(), &st) != 0)
        return false;

    Watch watch;
    watch.path = path;
    watch.events = events;
    watch.isFolder = S_ISDIR(st.st_mode);
    watch.size = st.st_size;
    watch.links = st.st_nlink;
    if (!watch.isFolder) {
        watch.fd = ::open(native.constData(), O_PATH | O_CLOEXEC);
        if (watch.fd < 0)
            return false;
    }
    // The mask is the same for every entry because adding a watch for an already watched file
    // returns the existing number and replaces its mask. A narrower mask for a second entry would
    // silence the first.
    watch.wd = ::inotify_add_watch(m_inotify, native.constData(), WatchedInotifyEvents);
    if (watch.wd < 0) {
        closeWatch(watch, "removePathFromQueue: Couldn't close file descriptor (%ld)");
        return false;
    }
    m_watches.push_back(watch);
    return true;
}

void FileWatcher::closeWatch(const Watch &watch, const char *context)
{
    if (watch.fd >= 0 && ::close(watch.fd) != 0)
        vx::log(context, qint64(watch.fd));
}

void FileWatcher::removePathFromQueue(const QString &path)
{
    std::vector<Watch> kept;
    std::vector<int> released;
    for (const Watch &watch : m_watches) {
        if (watch.path == path) {
            closeWatch(watch, "removePathFromQueue: Couldn't close file descriptor (%ld)");
            released.push_back(watch.wd);
        } else {
            kept.push_back(watch);
        }
    }
    // The list is replaced first because the sharing test below may look only at entries that
    // stay.
    m_watches.swap(kept);
    // The system keeps one watch per file: drop it only when no other entry shares it.
    for (int wd : released) {
        const bool shared = std::any_of(
            m_watches.begin(), m_watches.end(), [wd](const Watch &w) { return w.wd == wd; });
        if (!shared && wd >= 0)
            ::inotify_rm_watch(m_inotify, wd);
    }
}

void FileWatcher::removeAllPathsFromQueue()
{
    for (const Watch &watch : m_watches) {
        closeWatch(watch, "removePathFromQueue: Couldn't close file descriptor (%ld)");
        if (watch.wd >= 0)
            ::inotify_rm_watch(m_inotify, watch.wd);
    }
    m_watches.clear();
}

QStringList FileWatcher::notificationsFor(Watch &watch, quint32 mask)
{
    // The state of the file now, read through the descriptor so a rename does not lose it.
    struct stat st;
    bool known = false;
    // A folder has no descriptor and is looked up by path, so this can fail once it has been moved
    // or deleted; the stored size and link count are then kept.
    if (watch.fd >= 0)
        known = ::fstat(watch.fd, &st) == 0;
    else
        known = ::stat(QFile::encodeName(watch.path).constData(), &st) == 0;

    const bool entriesChanged = watch.isFolder && (mask & EntryChanges);
    const bool written = (mask & IN_MODIFY) || entriesChanged;
    // A subfolder's ".." entry counts as a link to its parent, so a folder's link count is taken
    // to change when an entry that is itself a folder comes or goes. For a file, the count is
    // compared: a second hard link makes it 2 against a stored 1.
    const bool linksChanged = watch.isFolder
        ? entriesChanged && (mask & IN_ISDIR)
        : (mask & IN_ATTRIB) && known && st.st_nlink != watch.links;
    // While the entry's own descriptor holds the file, the system delays IN_DELETE_SELF. Removing
    // the last name shows up as an attribute event with a link count of 0, and deleteReported
    // keeps a later IN_DELETE_SELF from reporting it again.
    const bool lastNameGone = (mask & IN_DELETE_SELF)
        || (!watch.isFolder && (mask & IN_ATTRIB) && known && st.st_nlink == 0);
    const bool deleted = lastNameGone && !watch.deleteReported;
    const bool attributes = (mask & IN_ATTRIB) && !linksChanged;
    // Growth is measured against the size at the previous event: 100 to 150 bytes is reported, 150
    // to 40 is only a write. When two writes are queued, the first event already sees the final
    // size and the second reports no growth.
    const bool grown = (mask & IN_MODIFY) && !watch.isFolder && known && st.st_size > watch.size;

    QStringList names;
    if ((mask & IN_MOVE_SELF) && (watch.events & NoteRename))
        names << FileWatcherFileRenamedNotification;
    if (written && (watch.events & NoteWrite))
        names << FileWatcherFileWrittenToNotification;
    if (deleted && (watch.events & NoteDelete))
        names << FileWatcherFileDeletedNotification;
    if (attributes && (watch.events & NoteAttrib))
        names << FileWatcherFileAttributesChangedNotification;
    if (grown && (watch.events & NoteExtend))
        names << FileWatcherFileSizeIncreasedNotification;
    if (linksChanged && (watch.events & NoteLink))
        names << FileWatcherFileLinkCountChangedNotification;
    if ((mask & IN_UNMOUNT) && (watch.events & NoteRevoke))
        names << FileWatcherFileAccessRevocationNotification;

    if (deleted)
        watch.deleteReported = true;
    if (known) {
        watch.size = st.st_size;
        watch.links = st.st_nlink;
    }
    return names;
}

void FileWatcher::processPendingEvents()
{
    if (m_inotify < 0)
        return;
    // Events are read in place through a cast, hence the alignment. A read fails when the buffer
    // cannot hold the next event with its name.
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                vx::log("Error in UKKQueue watcherThread: %@", errnoText(errno));
            return;
        }
        if (n == 0)
            return;
        // Collect first, then report: a delegate may add or remove paths while it is called.
        std::vector<std::pair<QString, QString>> reports;
        for (ssize_t offset = 0; offset < n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            // Events vary in length, as the header is followed by len bytes of name. The offset
            // moves on before any continue below, or the loop would stay on the same event.
            offset += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_IGNORED) {
                for (Watch &watch : m_watches)
                    if (watch.wd == event->wd)
                        watch.wd = -1; // the system dropped the watch: the file is gone
                continue;
            }
            for (Watch &watch : m_watches) {
                if (watch.wd != event->wd)
                    continue;
                for (const QString &name : notificationsFor(watch, event->mask))
                    reports.emplace_back(name, watch.path);
            }
        }
        // The reports hold copies of name and path, so a path removed by the delegate during this
        // loop still gets the reports already collected.
        for (const auto &[name, path] : reports)
            report(name, path);
    }
}

void FileWatcher::report(const QString &notification, const QString &path)
{
    if (m_delegate)
        m_delegate->watcherReceivedNotification(*this, notification, path);
    // The delegate is read again after its call, so one that clears itself while being called
    // makes this report go to the notification centre too.
    if (!m_delegate || m_alwaysNotify)
        vx::NotificationCenter::local().post(
            notification, this, { { QStringLiteral("path"), path } });
}
