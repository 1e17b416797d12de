/*
 * Turns the crash records that earlier runs left in the cache folder into report files, using a
 * file's folder as the mark of how far it has come. The folders must exist before records are
 * processed, because the moves do not create them, and the running session's stem must be set
 * beforehand so that its files are passed over. Each record is size-checked, parsed, offered to
 * the willProcessFile hook and written out as a report before its source is deleted. Pruning works
 * on the same crash-file directory, but only deletes old sessions there and converts nothing.
 */
#include "crashreporting/flgrecordprocessor.h"

#include "crashreporting/flgcontext.h"
#include "crashreporting/flgcrashfile.h"
#include "crashreporting/flgdebug.h"
#include "crashreporting/flgelf.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flgqueue.h"

#include "platform/core/propertylist.h"
#include "platform/core/removepath.h"
#include "platform/core/userdefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>

#include <algorithm>

namespace
{

constexpr qint64 largestReasonableFile = 1048576;

// Only the last extension is exchanged: "a.b.flgrecord" with "flg" becomes "a.b.flg" in the same
// folder. A record, its log and its report thus keep one stem and can be found from each other.
QString withExtension(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    return info.path() + u'/' + info.completeBaseName() + u'.' + extension;
}

} // namespace

QString FLGRecordProcessor::defaultCachePath()
{
    QString caches = qEnvironmentVariable("XDG_CACHE_HOME");
    if (caches.isEmpty())
        caches = QDir::homePath() + QStringLiteral("/.cache");
    QString component = vx::UserDefaults::standard().stringForKey(
        QStringLiteral("FaultledgerCachePathComponent"));
    if (component.isEmpty())
        component = FLGExecutableGetBundleIdentifier();
    return caches + QStringLiteral("/com.faultledger.data/") + component;
}

FLGRecordProcessor::FLGRecordProcessor(const QString &cachePath)
    : willProcessFile(FLGSymbolicateAgainstRunningProcess)
    , m_cachePath(cachePath)
{
}

QString FLGRecordProcessor::processingDirectory() const
{
    return m_cachePath + QStringLiteral("/processing");
}

QString FLGRecordProcessor::invalidDirectory() const
{
    return m_cachePath + QStringLiteral("/invalid");
}

QString FLGRecordProcessor::preparedDirectory() const
{
    return m_cachePath + QStringLiteral("/prepared");
}

QString FLGRecordProcessor::sendableDirectory() const
{
    return m_cachePath + QStringLiteral("/sendable");
}

QString FLGRecordProcessor::analyticsDirectory() const
{
    return m_cachePath + QStringLiteral("/analytics");
}

QString FLGRecordProcessor::crashMarkerFilePath() const
{
    return m_cachePath + QStringLiteral("/crash_marker");
}

bool FLGRecordProcessor::setup()
{
    for (const QString &directory :
        { processingDirectory(), preparedDirectory(), invalidDirectory(), sendableDirectory() })
        if (!createDirectoryAtPath(directory))
            return false;
    return true;
}

// A directory that already exists counts as success, and its permissions are set to 0755 again.
// The result of setting them is not part of the return value.
bool FLGRecordProcessor::createDirectoryAtPath(const QString &path) const
{
    if (QDir().mkpath(path)) {
        QFile::setPermissions(path,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                | QFileDevice::ExeOther);
        return true;
    }
    FLGDebugLog("[Faultledger] Unable to create directory %@", path);
    return false;
}

bool FLGRecordProcessor::moveItemAtPath(const QString &path, const QString &directory) const
{
    if (path.isEmpty() || directory.isEmpty()) {
        FLGDebugLog("[Faultledger] Failed to move file, inputs invalid");
        return false;
    }
    // The file keeps its name. QFile::rename does not overwrite, so a file of that name already in
    // the target folder makes the move fail and leaves both files as they were.
    const QString target = directory + u'/' + QFileInfo(path).fileName();
    if (!QFile::rename(path, target)) {
        FLGDebugLog(
            "[Faultledger] Failed to move file: %@", QStringLiteral("%1 -> %2").arg(path, target));
        return false;
    }
    return true;
}

bool FLGRecordProcessor::removeItemAtPath(const QString &path) const
{
    const bool removed = vx::removePath(path);
    if (!removed)
        FLGDebugLog("[Faultledger] Failed to remove file '%@' : %@", path,
            QStringLiteral("could not be removed"));
    return removed;
}

void FLGRecordProcessor::enumerateFilesInDirectory(const QString &directory,
    const std::function<void(const QString &, const QString &)> &visit) const
{
    // The names are collected in full, sorted, before the first visit, so a visitor may move,
    // delete or create files in the directory without disturbing the walk. Subdirectories and
    // hidden entries are visited too; callers that want only records filter by the extension,
    // which comes without its dot.
    const QStringList names = QDir(directory).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        visit(directory + u'/' + name, QFileInfo(name).suffix());
}

bool FLGRecordProcessor::moveItemsFromDirectory(const QString &source, const QString &target) const
{
    bool success = true;
    // The walk itself cannot be broken off, so the flag turns the remaining visits into no-ops
    // after a failed move.
    enumerateFilesInDirectory(source, [&](const QString &path, const QString &) {
        if (success)
            success = moveItemAtPath(path, target);
    });
    return success;
}

// True means that a file small enough to read is now at the path, not that it is the original: a
// file of 1048576 bytes passes untouched, while one of 1048577 bytes is deleted, replaced by the
// marker text and also gives true. The caller then parses the marker in place of the record.
bool FLGRecordProcessor::ensureReasonableFileAtPath(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.exists()) {
        FLGDebugLog("[Faultledger] Could not get file attributes for %@ %@", path,
            QStringLiteral("no such file"));
        return false;
    }
    const qint64 size = info.size();
    if (size <= largestReasonableFile)
        return true;
    FLGDebugLog("[Faultledger] File too large to submit %@", path);
    if (!QFile::remove(path)) {
        FLGDebugLog("[Faultledger] Unable to remove file at path %@ %@", path,
            QStringLiteral("could not be removed"));
        return false;
    }
    vx::Error error;
    if (!vx::writeFileAtomically(
            path, QStringLiteral("Original file size: %1\n").arg(size).toUtf8(), &error)) {
        FLGDebugLog("[Faultledger] Unable to write large file marker at %@ %@", path, error);
        return false;
    }
    return true;
}

QString FLGRecordProcessor::processRecordFile(const QString &path) const
{
    if (!ensureReasonableFileAtPath(path)) {
        FLGDebugLog("[Faultledger] Unable to safely read file at %@", path);
        return {};
    }
    const QString reportPath = withExtension(path, QStringLiteral("flg"));
    const QString logPath = withExtension(path, QStringLiteral("flglog"));
    FLGCrashFile file(path);
    if (!file.isValid()) {
        FLGDebugLog("[Faultledger] Unable to process flgrecord file");
        return {};
    }
    // The hook may be empty, in which case the record is converted as it was read. It has to run
    // before the report is written for its changes to the file object to count.
    if (willProcessFile)
        willProcessFile(file);
    if (!file.writeFLGFileToPath(reportPath)) {
        FLGDebugLog("[Faultledger] Unable to write flg file");
        return {};
    }
    // The sources go only once the report is written. On each earlier return the record and its
    // log are still in place, which lets processExistingRecords move both to invalid/.
    QFile::remove(logPath);
    QFile::remove(path);
    return reportPath;
}

bool FLGRecordProcessor::isEarlierRun(const QString &path) const
{
    // session.flglog is the live log every run writes.
    if (path.endsWith(QStringLiteral("session.flglog")))
        return false;
    // Record and log are both matched by stem, so one name covers the pair. Without a running
    // session set, everything except the live log counts as earlier.
    return m_runningSession.isEmpty() || QFileInfo(path).completeBaseName() != m_runningSession;
}

// Works in three passes: clear processing/, fill it from the crash-file directory, then convert
// what is in it. The result reports only on the first pass; a record that fails later does not
// turn it false.
bool FLGRecordProcessor::processExistingRecords() const
{
    // Whatever is still in processing/ belongs to a run that died while processing.
    if (!moveItemsFromDirectory(processingDirectory(), invalidDirectory())) {
        FLGDebugLog(
            "[Faultledger] Unable to move preexisting crashes, reporting cannot continue safely.");
        return false;
    }
    // One success flag for the moves into processing/ and the moves of reports to prepared/:
    // after the first failure nothing more is moved (moves to invalid/ still happen).
    bool movesSucceed = true;
    // The crash-file directory is the cache folder itself, so processing/ and its siblings turn up
    // in this listing as well; the extension test passes over them.
    enumerateFilesInDirectory(
        crashFileDirectory(), [&](const QString &path, const QString &extension) {
            if (!movesSucceed || !isEarlierRun(path))
                return;
            if (extension == u"flgrecord" || extension == u"flglog")
                movesSucceed = moveItemAtPath(path, processingDirectory());
        });
    // Logs are skipped here because they follow their record: processRecordFile deletes the log on
    // success, and the failure branch below moves it.
    enumerateFilesInDirectory(
        processingDirectory(), [&](const QString &path, const QString &extension) {
            if (extension != u"flgrecord")
                return;
            const QString report = processRecordFile(path);
            if (!report.isEmpty()) {
                FLGDebugLog("[Faultledger] Processed file successfully");
                if (movesSucceed)
                    movesSucceed = moveItemAtPath(report, preparedDirectory());
                return;
            }
            moveItemAtPath(path, invalidDirectory());
            const QString log = withExtension(path, QStringLiteral("flglog"));
            if (QFile::exists(log))
                moveItemAtPath(log, invalidDirectory());
        });
    return true;
}

// For each session stem this collects its files and the latest modification time among them, then
// sorts the sessions newest first and deletes those from index `keep` on. With keep = 2 and
// sessions last changed at 10:00, 11:00 and 12:00, the order is 12:00, 11:00, 10:00 and only the
// 10:00 session goes. A negative `keep` acts as 0 and removes every earlier session.
void FLGRecordProcessor::pruneRecords(int keep) const
{
    // A session's record and custom log share the file stem; the newest file of each stem
    // dates the session.
    QMap<QString, QDateTime> newest;
    QMultiMap<QString, QString> files;
    enumerateFilesInDirectory(
        crashFileDirectory(), [&](const QString &path, const QString &extension) {
            if ((extension != u"flgrecord" && extension != u"flglog") || !isEarlierRun(path))
                return;
            const QFileInfo info(path);
            const QString stem = info.completeBaseName();
            files.insert(stem, path);
            const QDateTime modified = info.lastModified();
            // A log written after its record makes the whole session as recent as the log,
            // whichever of the two is visited first.
            if (!newest.contains(stem) || newest.value(stem) < modified)
                newest.insert(stem, modified);
        });
    QStringList stems = newest.keys();
    std::sort(stems.begin(), stems.end(), [&newest](const QString &a, const QString &b) {
        const QDateTime &left = newest[a];
        const QDateTime &right = newest[b];
        // Equal times fall back to the stem, larger first, so the choice of what to delete does
        // not depend on chance.
        return left != right ? left > right : a > b;
    });
    for (qsizetype i = std::max(0, keep); i < stems.size(); ++i) {
        FLGDebugLog("[Faultledger] Removing the crash record of an older session %@", stems[i]);
        for (const QString &path : files.values(stems[i]))
            removeItemAtPath(path);
    }
}

// The work is a lambda so that it can run on the context queue or directly when there is none.
// Capturing `file` by reference is fine because sync() returns only after the lambda has run.
void FLGSymbolicateAgainstRunningProcess(FLGCrashFile &file)
{
    const auto symbolicate = [&file] {
        FLGImageInfo image {};
        // The header recorded in the shared context is preferred; the lookup serves when no
        // read-only context exists.
        const uintptr_t header = FLGContextShared.readonly
            ? FLGContextShared.readonly->executable.header
            : FLGElfMainHeader();
        // Without a readable header or a UUID in it, the field keeps its value and symbolication
        // still goes ahead.
        if (FLGElfSafeInspectImage(header, &image) && image.hasUUID)
            file.processingExecutableUUID = FLGUUIDToNSString(image.uuid);
        file.symbolicateWithUUIDMap(FLGBinaryImageMap());
    };
    // On the context queue, so the image list does not change underneath.
    FLGWritableContext *writable = FLGContextShared.writable;
    if (writable && writable->queue)
        writable->queue->sync(symbolicate);
    else
        symbolicate();
}
