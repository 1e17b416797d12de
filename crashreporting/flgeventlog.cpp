/*
 * Turns events into log lines, appends them to a file chosen by priority, and manages the
 * directory tree that holds those files. The usual path is eventLogFile(), which creates the
 * state, session and fragment directories and returns a path, then FLGEventLogFile::open() on that
 * path, then appends. The repository object holds just its root path and rereads the disk on each
 * call, so the directory and file names are the state. A fragment can be given a ".prep" twin
 * under a state, which a later rename turns into the final directory. Failures come back as false,
 * an empty string or nullopt.
 */
#include "crashreporting/flgeventlog.h"

#include "crashreporting/flgdebug.h"

#include "platform/core/removepath.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace
{

// Carries the path in the error's details, so a failure deep in a tree walk still tells which item
// caused it.
vx::Error fileError(const QString &path, const QString &what)
{
    return vx::Error(QStringLiteral("NSCocoaErrorDomain"), 512,
        QVariantMap { { vx::LocalizedDescriptionKey, what }, { vx::FilePathErrorKey, path } });
}

// Lets callers pass null when they don't need the reason for a failure.
void setError(vx::Error *out, const vx::Error &error)
{
    if (out)
        *out = error;
}

// suffix() is the text after the last dot, so "0.log" gives "log" and "0.log.zip" gives "zip". The
// comparison is case-sensitive, and "0.LOG" does not match.
bool hasLogExtension(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix == u"log" || suffix == u"zip";
}

} // namespace

// FLGEventLogEvent -------------------------------------------------------------------------

FLGEventLogEvent::FLGEventLogEvent(
    qint64 priority, quint64 timestamp, const QString &key, std::optional<QByteArray> payload)
    : m_priority(priority)
    , m_timestamp(timestamp)
    , m_key(key)
    , m_payload(std::move(payload))
{
}

// The priority is not part of the line; the name of the log file carries it. With timestamp 12,
// key "a" and payload "x\ny" the result is "12\ta\t3\tx\ny\n".
QByteArray FLGEventLogEvent::eventData() const
{
    QByteArray data = QByteArray::number(static_cast<qint64>(m_timestamp));
    data += '\t';
    data += m_key.toUtf8();
    // The byte count comes before the payload because the payload may itself hold tabs or
    // newlines, so a reader has to count bytes rather than look for the line end. An empty payload
    // still writes "\t0\t", which keeps it distinct from an absent one.
    if (m_payload) {
        data += '\t';
        data += QByteArray::number(static_cast<qulonglong>(m_payload->size()));
        data += '\t';
        data += *m_payload;
    }
    data += '\n';
    return data;
}

bool FLGEventLogEvent::operator==(const FLGEventLogEvent &other) const
{
    return m_priority == other.m_priority && m_timestamp == other.m_timestamp
        && m_key == other.m_key && m_payload == other.m_payload;
}

// Built from the same four fields that operator== compares, so equal events hash alike. The sum is
// unsigned and simply wraps on overflow.
size_t FLGEventLogEvent::hash() const
{
    const size_t payloadHash = m_payload ? qHash(*m_payload) : 0;
    return size_t(m_priority) + 2 * size_t(m_timestamp) + 4 * size_t(qHash(m_key))
        + 8 * payloadHash;
}

// FLGEventLogFile ---------------------------------------------------------------------------

std::unique_ptr<FLGEventLogFile> FLGEventLogFile::open(const QString &path)
{
    const QFileInfo info(path);
    // A directory in the file's place is removed with its contents. If that fails, the code logs
    // it and goes on: the path still exists, so creation is skipped and opening the directory for
    // writing fails below, giving nullptr.
    if (info.isDir() && !QDir(path).removeRecursively())
        FLGDebugLog(
            "[Faultledger] FLGEventLogFile: Unable to delete blocking directory %@ [error: %@]",
            path, QStringLiteral("could not be removed"));
    vx::Error error;
    // createFile() does not make parent directories, so the fragment directory must already exist,
    // as it does after eventLogFile().
    if (!QFileInfo::exists(path) && !FLGEventLogSessionRepository::createFile(path, &error)) {
        FLGDebugLog("[Faultledger] FLGEventLogFile: Unable to get attributes for item at path %@ "
                    "[error: %@]",
            path, error);
        return nullptr;
    }
    std::unique_ptr<FLGEventLogFile> file(new FLGEventLogFile(path));
    // The size is read from disk once, here; afterwards appendData() and resetFile() keep it up to
    // date. Bytes written through another handle are not counted.
    file->m_size = static_cast<quint64>(QFileInfo(path).size());
    if (!file->openFileHandleForWriting(&error)) {
        FLGDebugLog("[Faultledger] FLGEventLogFile: Unable to get open file for writing at path %@ "
                    "[error: %@]",
            path, error);
        return nullptr;
    }
    return file;
}

std::unique_ptr<FLGEventLogFile> FLGEventLogFile::open(
    const QString &name, const QString &directory)
{
    return open(QDir(directory).filePath(name));
}

// The handle must be closed on entry. open() and readFromFile() both meet this.
bool FLGEventLogFile::openFileHandleForWriting(vx::Error *error)
{
    Q_ASSERT(!m_file.isOpen());
    // Append keeps the existing content, which WriteOnly alone would truncate. It also puts writes
    // at the current end of the file, so after resetFile() the next one lands at offset 0.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        setError(error, fileError(m_path, m_file.errorString()));
        return false;
    }
    return true;
}

bool FLGEventLogFile::appendData(const QByteArray &data, vx::Error *error)
{
    Q_ASSERT(m_file.isOpen());
    // The flush hands Qt's buffered bytes to the system before success is reported, and m_size
    // grows only once both steps have worked.
    if (m_file.write(data) != data.size() || !m_file.flush()) {
        setError(error, fileError(m_path, m_file.errorString()));
        return false;
    }
    m_size += static_cast<quint64>(data.size());
    return true;
}

bool FLGEventLogFile::resetFile(vx::Error *error)
{
    Q_ASSERT(m_file.isOpen());
    if (!m_file.resize(0)) {
        setError(error, fileError(m_path, m_file.errorString()));
        return false;
    }
    m_size = 0;
    return true;
}

// The log handle is write-only, so it is closed, the file is read through a second opening, and
// the append handle is then restored. An empty file yields an empty array, while nullopt means
// failure. The call also works after closeFileHandle(), and leaves the file open for appending.
std::optional<QByteArray> FLGEventLogFile::readFromFile(vx::Error *error)
{
    m_file.close();
    std::optional<QByteArray> contents;
    vx::Error readError;
    if (m_file.open(QIODevice::ReadOnly)) {
        contents = m_file.readAll();
        m_file.close();
    } else {
        readError = fileError(m_path, m_file.errorString());
    }
    vx::Error reopenError;
    // Reopening is tried even when the read failed, so that appending can continue.
    if (!openFileHandleForWriting(&reopenError)) {
        // Contents that were read are dropped if appending can't resume, and the caller gets the
        // reopen error. When both steps fail, the read error is the one returned and the reopen
        // error is just logged.
        if (contents) {
            setError(error, reopenError);
            return std::nullopt;
        }
        FLGDebugLog("[Faultledger] FLGEventLogFile: Unable to reopen file for writing at path %@ "
                    "[error: %@]",
            m_path, reopenError);
    }
    if (!contents)
        setError(error, readError);
    return contents;
}

// FLGEventLogSessionRepository ------------------------------------------------------------

QString FLGEventLogSessionRepository::activeEventLogFileNameForPriority(qint64 priority)
{
    if (priority < 0 || priority > 2)
        return {};
    return QStringLiteral("%1.log").arg(priority);
}

// Expects a bare file name, not a path.
int FLGEventLogSessionRepository::priorityForEventLogFileWithName(const QString &name)
{
    const auto priorityOf = [](const QString &candidate) {
        for (int priority = 0; priority <= 2; ++priority)
            if (candidate == activeEventLogFileNameForPriority(priority))
                return priority;
        return -1;
    };
    const int direct = priorityOf(name);
    if (direct >= 0)
        return direct;
    // Strips one trailing extension and tries again: "1.log.zip" becomes "1.log" and gives 1,
    // while "3.log" becomes "3" and gives -1. Requiring dot > 0 rejects names whose only dot comes
    // first.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? priorityOf(name.left(dot)) : -1;
}

QString FLGEventLogSessionRepository::directoryNameWithIdentifier(
    const QString &identifier, quint64 timestamp)
{
    // The timestamp is substituted first because digits can't form a new placeholder. An
    // identifier containing something like "%1" therefore stays as it is.
    return QStringLiteral("%1_%2").arg(timestamp).arg(identifier);
}

// Cleaning drops a trailing slash, so "a/b/" becomes the sibling "a/b.prep" and not a child
// "a/b/.prep".
QString FLGEventLogSessionRepository::prepDirectoryForDirectory(const QString &directory)
{
    return QDir::cleanPath(directory) + QStringLiteral(".prep");
}

bool FLGEventLogSessionRepository::isPrepDirectory(const QString &directory)
{
    return QFileInfo(QDir::cleanPath(directory)).suffix() == u"prep";
}

// Without the cleaning, "a/b/" would yield "a/b" instead of "a".
QString FLGEventLogSessionRepository::parentDirectory(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).path();
}

QString FLGEventLogSessionRepository::statesDirectory() const
{
    return QDir(m_root).filePath(versionDirectoryName);
}

// Creates the directory even when the caller just wants to list it, so asking about an unused
// state gives an empty list, not an error.
QString FLGEventLogSessionRepository::stateDirectoryForStateName(
    const QString &state, vx::Error *error) const
{
    const QString path = QDir(statesDirectory()).filePath(state);
    return createDirectory(path, error) ? path : QString();
}

std::optional<QStringList> FLGEventLogSessionRepository::sessionDirectoriesForStateName(
    const QString &state, vx::Error *error) const
{
    const QString stateDirectory = stateDirectoryForStateName(state, error);
    if (stateDirectory.isEmpty())
        return std::nullopt;
    return contentsOfDirectory(stateDirectory, error);
}

QString FLGEventLogSessionRepository::sessionDirectory(const QString &state,
    const QString &sessionIdentifier, quint64 sessionTimestamp, vx::Error *error) const
{
    const QString stateDirectory = stateDirectoryForStateName(state, error);
    if (stateDirectory.isEmpty())
        return {};
    const QString path
        = QDir(stateDirectory)
              .filePath(directoryNameWithIdentifier(sessionIdentifier, sessionTimestamp));
    return createDirectory(path, error) ? path : QString();
}

QString FLGEventLogSessionRepository::sessionFragmentDirectory(const QString &state,
    const QString &sessionIdentifier, quint64 sessionTimestamp, const QString &fragmentIdentifier,
    quint64 fragmentTimestamp, vx::Error *error) const
{
    const QString session = sessionDirectory(state, sessionIdentifier, sessionTimestamp, error);
    if (session.isEmpty())
        return {};
    const QString path = QDir(session).filePath(
        directoryNameWithIdentifier(fragmentIdentifier, fragmentTimestamp));
    return createDirectory(path, error) ? path : QString();
}

QString FLGEventLogSessionRepository::eventLogFile(const QString &state,
    const QString &sessionIdentifier, quint64 sessionTimestamp, const QString &fragmentIdentifier,
    quint64 fragmentTimestamp, qint64 priority, vx::Error *error) const
{
    // Checked before any directory is made, so a bad priority leaves nothing behind on disk.
    const QString name = activeEventLogFileNameForPriority(priority);
    if (name.isEmpty()) {
        setError(error,
            fileError(
                m_root, QStringLiteral("There is no event log for priority %1.").arg(priority)));
        return {};
    }
    const QString fragment = sessionFragmentDirectory(
        state, sessionIdentifier, sessionTimestamp, fragmentIdentifier, fragmentTimestamp, error);
    return fragment.isEmpty() ? QString() : QDir(fragment).filePath(name);
}

std::optional<QStringList>
FLGEventLogSessionRepository::sessionFragmentDirectoriesForSessionDirectory(
    const QString &session, vx::Error *error) const
{
    return contentsOfDirectory(session, error);
}

std::optional<QStringList> FLGEventLogSessionRepository::sessionFragmentDirectoriesForStateName(
    const QString &state, vx::Error *error) const
{
    const std::optional<QStringList> sessions = sessionDirectoriesForStateName(state, error);
    if (!sessions)
        return std::nullopt;
    QStringList fragments;
    for (const QString &session : *sessions) {
        // The session listing may contain stray files; they are skipped here, since listing one as
        // a directory would fail the whole call.
        if (!QFileInfo(session).isDir())
            continue;
        const std::optional<QStringList> inSession
            = sessionFragmentDirectoriesForSessionDirectory(session, error);
        if (!inSession)
            return std::nullopt;
        // Directories ending in ".prep" are included.
        // purgePrepSessionFragmentDirectoriesForStateName() relies on this to find them.
        for (const QString &fragment : *inSession)
            if (QFileInfo(fragment).isDir())
                fragments.append(fragment);
    }
    return fragments;
}

std::optional<QStringList> FLGEventLogSessionRepository::logFilesForSessionFragmentDirectory(
    const QString &fragment, vx::Error *error) const
{
    const std::optional<QStringList> entries = contentsOfDirectory(fragment, error);
    if (!entries)
        return std::nullopt;
    QStringList files;
    for (const QString &entry : *entries)
        if (hasLogExtension(entry))
            files.append(entry);
    return files;
}

// One unreadable directory makes the whole result nullopt, not a partial list. The error's details
// stay local.
std::optional<QStringList> FLGEventLogSessionRepository::logFilesForAllStates() const
{
    QStringList files;
    for (const QString &state : { activeState, packagedState }) {
        vx::Error error;
        const std::optional<QStringList> fragments
            = sessionFragmentDirectoriesForStateName(state, &error);
        if (!fragments)
            return std::nullopt;
        for (const QString &fragment : *fragments) {
            const std::optional<QStringList> logs
                = logFilesForSessionFragmentDirectory(fragment, &error);
            if (!logs)
                return std::nullopt;
            files += *logs;
        }
    }
    return files;
}

// Makes an empty ".prep" twin of the fragment under the given state and leaves the fragment itself
// alone. For state PACKAGED, "/r/v1/ACTIVE/5_s/7_f" leads to "<root>/v1/PACKAGED/5_s/7_f.prep".
QString FLGEventLogSessionRepository::prepSessionFragmentDirectory(
    const QString &state, const QString &fragment, vx::Error *error) const
{
    const QStringList components = QDir::cleanPath(fragment).split(u'/', Qt::SkipEmptyParts);
    // The last two components are taken as session and fragment; a third must precede them as
    // their parent.
    if (components.size() < 3) {
        setError(error, fileError(fragment, QStringLiteral("Not a session fragment directory.")));
        return {};
    }
    const QString stateDirectory = stateDirectoryForStateName(state, error);
    if (stateDirectory.isEmpty())
        return {};
    const QString path = prepDirectoryForDirectory(
        QDir(stateDirectory)
            .filePath(components.at(components.size() - 2) + u'/' + components.last()));
    return createDirectory(path, error) ? path : QString();
}

QString FLGEventLogSessionRepository::removePrepStatusFromSessionFragmentDirectory(
    const QString &prep, vx::Error *error) const
{
    if (!isPrepDirectory(prep)) {
        setError(error, fileError(prep, QStringLiteral("Not a preparation directory.")));
        return {};
    }
    const QString clean = QDir::cleanPath(prep);
    // Cuts the five characters of ".prep", so "7_f.prep" becomes "7_f" in the same session
    // directory.
    const QString target = clean.left(clean.size() - int(qstrlen(".prep")));
    // An earlier directory of the final name is deleted, not merged, so that the rename has a free
    // target.
    if (QFileInfo::exists(target) && !deleteItem(target, error))
        return {};
    if (!QDir().rename(clean, target)) {
        setError(error,
            fileError(prep, QStringLiteral("The preparation directory could not be moved.")));
        return {};
    }
    return target;
}

// Stops at the first deletion that fails; those already done are not undone.
bool FLGEventLogSessionRepository::purgePrepSessionFragmentDirectoriesForStateName(
    const QString &state, vx::Error *error) const
{
    const std::optional<QStringList> fragments
        = sessionFragmentDirectoriesForStateName(state, error);
    if (!fragments)
        return false;
    for (const QString &fragment : *fragments)
        if (isPrepDirectory(fragment) && !deleteItem(fragment, error))
            return false;
    return true;
}

// A fragment that is already gone counts as deleted, so the empty parents are still pruned.
bool FLGEventLogSessionRepository::removeSessionFragmentDirectory(
    const QString &fragment, vx::Error *error) const
{
    if (!deleteItem(fragment, error))
        return false;
    // Empty parents go too, up to the state directory (never "v1").
    QString directory = parentDirectory(fragment);
    // Level 0 looks at the session directory and level 1 at the state directory. The climb ends at
    // the first one that still has entries.
    for (int level = 0; level < 2; ++level) {
        const std::optional<QStringList> remaining = contentsOfDirectory(directory, error);
        if (!remaining)
            return false;
        if (!remaining->isEmpty())
            return true;
        if (!deleteItem(directory, error))
            return false;
        directory = parentDirectory(directory);
    }
    return true;
}

bool FLGEventLogSessionRepository::removeLogFile(const QString &file, vx::Error *error) const
{
    if (!deleteItem(file, error))
        return false;
    const QString fragment = parentDirectory(file);
    const std::optional<QStringList> remaining = contentsOfDirectory(fragment, error);
    if (!remaining)
        return false;
    // Whatever is left in the fragment keeps it, not just log files. Removing the last entry
    // removes the fragment and its emptied parents too.
    return !remaining->isEmpty() || removeSessionFragmentDirectory(fragment, error);
}

bool FLGEventLogSessionRepository::cleanUpEventLogRepositoryIgnoringSessionFragmentDirectory(
    const QString &keep, vx::Error *error) const
{
    const QString root = statesDirectory();
    if (!createDirectory(root, error))
        return false;
    // The verdict on the root is discarded, so the version directory stays even when nothing is
    // left in it.
    bool ignored = false;
    return cleanUp(root, Level::States, QDir::cleanPath(keep), &ignored, error);
}

// Works depth first: each call cleans the children of `path` and reports through `shouldDelete`
// whether nothing worth keeping remains, and the caller then deletes it. If 7_f holds 0.log and
// notes.txt, notes.txt goes, while 0.log keeps 7_f, its session and its state.
bool FLGEventLogSessionRepository::cleanUp(const QString &path, Level level, const QString &keep,
    bool *shouldDelete, vx::Error *error) const
{
    Q_ASSERT_X(shouldDelete, "cleanUp", "nil != outShouldDelete");
    *shouldDelete = true;
    // A plain file where a directory belongs is a stray, so the verdict stays "delete".
    if (!QFileInfo(path).isDir())
        return true;
    const std::optional<QStringList> children = contentsOfDirectory(path, error);
    if (!children)
        return false;
    for (const QString &child : *children) {
        bool deleteChild = true;
        const QString name = QFileInfo(child).fileName();
        switch (level) {
        case Level::States:
            // Other names directly under the version directory keep deleteChild true and are
            // removed with whatever they hold.
            if (name == activeState || name == packagedState) {
                if (!cleanUp(child, Level::Sessions, keep, &deleteChild, error))
                    return false;
            }
            break;
        case Level::Sessions:
            if (!cleanUp(child, Level::Fragments, keep, &deleteChild, error))
                return false;
            break;
        case Level::Fragments:
            // The kept fragment is not entered, so it survives even when empty, and its strays
            // stay too. This is a text comparison: `keep` must be spelled from the same root as
            // the repository's paths. An empty `keep` matches nothing.
            if (QDir::cleanPath(child) == keep)
                deleteChild = false;
            else if (!cleanUp(child, Level::Files, keep, &deleteChild, error))
                return false;
            break;
        case Level::Files:
            // A directory is removed here even if its name ends in ".log" or ".zip".
            deleteChild = QFileInfo(child).isDir() || !hasLogExtension(child);
            break;
        }
        if (deleteChild) {
            if (!deleteItem(child, error))
                return false;
        } else {
            *shouldDelete = false;
        }
    }
    return true;
}

bool FLGEventLogSessionRepository::createDirectory(const QString &path, vx::Error *error)
{
    const QFileInfo info(path);
    // A file occupying the path is replaced by a directory. mkpath() then creates missing parents
    // and also succeeds when the directory already exists.
    if (info.exists() && !info.isDir() && !deleteItem(path, error))
        return false;
    if (!QDir().mkpath(path)) {
        setError(error, fileError(path, QStringLiteral("The directory could not be created.")));
        return false;
    }
    return true;
}

bool FLGEventLogSessionRepository::createFile(const QString &path, vx::Error *error)
{
    const QFileInfo info(path);
    if (info.isDir() && !deleteItem(path, error))
        return false;
    // Must come before the open below, which would truncate an existing file.
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, fileError(path, file.errorString()));
        return false;
    }
    return true;
}

bool FLGEventLogSessionRepository::deleteItem(const QString &path, vx::Error *error)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to have
    // such links removed. An item that is really absent counts as success, which makes repeated
    // deletions harmless.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!vx::removePath(path)) {
        setError(error, fileError(path, QStringLiteral("The item could not be removed.")));
        return false;
    }
    return true;
}

// A missing directory is an error, distinct from an empty list. Names sort as text, so "10_b"
// comes before "9_a" despite the larger timestamp.
std::optional<QStringList> FLGEventLogSessionRepository::contentsOfDirectory(
    const QString &path, vx::Error *error)
{
    const QDir directory(path);
    if (!directory.exists()) {
        setError(error, fileError(path, QStringLiteral("The directory does not exist.")));
        return std::nullopt;
    }
    QStringList paths;
    // Leaving out "." and ".." keeps the recursive cleanup from climbing out of its directory.
    // Hidden entries are not listed, so a directory holding nothing else looks empty to the
    // callers that prune.
    for (const QString &name :
        directory.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
        paths.append(directory.filePath(name));
    return paths;
}
