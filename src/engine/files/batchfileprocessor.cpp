#include "src/engine/files/batchfileprocessor.h"

#include "common/foundation/batchprogress.h"
#include "common/foundation/dictionaryutilities.h"
#include "model/appservices.h"
#include "platform/core/atomicfile.h"
#include "platform/core/contenttypes.h"
#include "platform/core/log.h"
#include "platform/core/mainthread.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/files/filecleaner.h"
#include "src/engine/files/filecollector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using namespace FileCleaningOptions;

namespace
{

// Set when the application quits: workers take no new file, as a batch cleaned a file per turn
// of the event loop stops when the loop does.
std::atomic_bool quitting = false;

// Writing a file waits for the disk (every result is synced before it replaces the file), not
// for the processor: short files are cleaned by more workers than there are cores, so that
// their writes overlap, within a budget of bytes; long files by one worker per core.
constexpr int WorkersPerCore = 4;
constexpr qint64 SmallFilesBudget = 32 * 1024 * 1024;

int threadCount()
{
    return WorkersPerCore * BatchFileProcessor::workerCount();
}

QThreadPool &workers()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(threadCount());
        // A file being written as the application quits is finished, never cut off half-way
        // (one cleaned but not yet being written is left as it was); its cleaning may need the
        // main thread meanwhile.
        if (QCoreApplication *application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, [created] {
                quitting = true;
                vx::MainThread::waitServing([created] { return created->waitForDone(0); });
            });
        return created;
    }();
    return *pool;
}

// Keeps the lines of one file, to be logged when the files before it have been.
class FileLines : public VXLogger
{
public:
    void writeLog(const QString &line) override { lines.append(line); }
    QStringList lines;
};

// What names a file on disk in a batch, so that two spellings of one file are one key: a file
// or folder that is there is known by its device and inode (whether reached through a symbolic
// link, another spelling, another case on a file system that ignores case, or another hard
// link), anything else by its path with every link of its folder resolved (the folders once a
// batch: most files of a batch share a few).
class FileKeys
{
public:
    QString key(const QString &path)
    {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        struct stat info;
        if (::stat(QFile::encodeName(absolute).constData(), &info) == 0)
            return QStringLiteral("#%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
        // Nothing there yet: its folder's path with the links resolved, and its name.
        const qsizetype slash = absolute.lastIndexOf(u'/');
        if (slash < 0)
            return absolute;
        const QString folder = absolute.left(slash);
        auto known = m_folders.constFind(folder);
        if (known == m_folders.cend()) {
            const QString canonical
                = QFileInfo(folder.isEmpty() ? QStringLiteral("/") : folder).canonicalFilePath();
            known = m_folders.insert(
                folder, canonical.isEmpty() ? QDir::cleanPath(folder) : canonical);
        }
        const QString name = absolute.mid(slash + 1);
        return *known == u"/" ? *known + name : *known + u'/' + name;
    }

private:
    QHash<QString, QString> m_folders;
};

// Whether something (even a dangling link) is at the path.
bool somethingAt(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Whether two paths of one file are two hard links rather than one name reached two ways.
bool areTwoNames(const QString &a, const QString &b)
{
    return QFileInfo(a).canonicalFilePath() != QFileInfo(b).canonicalFilePath();
}

// The account of a run for its sender, written by every worker.
class ProgressFile
{
public:
    explicit ProgressFile(int fd)
        : m_fd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1)
    {
    }
    ~ProgressFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ProgressFile(const ProgressFile &) = delete;
    ProgressFile &operator=(const ProgressFile &) = delete;

    void noteFileCount(qsizetype files)
    {
        const std::lock_guard guard(m_lock);
        BatchProgress::noteFileCount(m_fd, files);
    }
    void noteWriting(const QString &file, const QString &result)
    {
        const std::lock_guard guard(m_lock);
        BatchProgress::noteWriting(m_fd, file, result);
    }

private:
    int m_fd;
    std::mutex m_lock;
};

} // namespace

struct BatchFileProcessor::Run {
    struct File {
        QString path;
        QString resultPath;
        qint64 size = 0;
        bool done = false;
        bool written = false;
        // Its result began to replace what was at its path; it is finished whatever comes.
        bool writeBegun = false;
        // Cleaned, but not written: the run was stopped before its write began.
        bool heldBack = false;
        // Not cleaned by any worker: a repeat, a clash or an earlier result, settled by the plan.
        std::optional<PlannedFile::Kind> settled;
        QString reason;
        QStringList lines;
        QStringList failures;
    };
    // A file written whose folder still has to be flushed before it counts as done.
    struct Unflushed {
        qsizetype index;
        QStringList folders;
    };

    QVariantMap options;
    // Looked up once, as the run started.
    ActionEngine::Cleaner cleaner;
    std::vector<File> files;
    std::unique_ptr<ProgressFile> progress;

    mutable std::mutex lock;
    std::condition_variable changed;
    qsizetype nextToTake = 0;
    // The files being cleaned, and their sizes.
    int inFlight = 0;
    qint64 bytesInFlight = 0;
    // The files whose write began and is not done yet.
    int writing = 0;
    // No file is handed out or written any more; `asked` when stop() did it (not the processor
    // going away), so that the run still reports its end.
    bool stopped = false;
    bool asked = false;
    std::function<void()> fileDone;
    // Files written whose folders wait for a flush, and whether a worker is flushing some now.
    std::vector<Unflushed> unflushed;
    bool flushing = false;

    // The thread that started the run reads the results from here on.
    qsizetype nextToReport = 0;

    bool isDone(qsizetype index) const { return index < 0 || files[size_t(index)].done; }

    // Under the lock: whether the next file to report is done, or none is left to wait for.
    bool settled() const
    {
        if (nextToReport >= qsizetype(files.size()) || isDone(nextToReport))
            return true;
        // A stopped run waits only for the writes that began.
        if (stopped)
            return writing == 0;
        // Files no worker will take (the application quits) are not waited for.
        return quitting && nextToReport >= nextToTake;
    }

    // Under the lock: whether the reporter still has a file to wait for.
    bool hasNextFile() const
    {
        if (nextToReport >= qsizetype(files.size()))
            return false;
        if (isDone(nextToReport))
            return true;
        if (stopped)
            return writing > 0;
        return !(quitting && nextToReport >= nextToTake);
    }

    ~Run()
    {
        // The last worker of a stopped run is done: nothing of it writes any more.
        if (!asked)
            return;
        qsizetype heldBackFiles = 0;
        for (const File &file : files)
            heldBackFiles += file.heldBack ? 1 : 0;
        vx::log("A stopped batch is over: %@ of its files were cleaned but left as they were",
            qint64(heldBackFiles));
    }

    // Before any worker starts: the files the plan settles are done at once. The number of
    // files to clean.
    qsizetype plan(const QStringList &paths, const QList<bool> &fromFolders)
    {
        const std::vector<PlannedFile> planned
            = BatchFileProcessor::plan(paths, options, fromFolders);
        files.resize(planned.size());
        qsizetype toClean = 0;
        for (size_t i = 0; i < planned.size(); ++i) {
            const PlannedFile &entry = planned[i];
            File &file = files[i];
            file.path = entry.path;
            file.resultPath = entry.resultPath;
            file.size = QFileInfo(entry.path).size();
            if (entry.kind == PlannedFile::Clean) {
                ++toClean;
                continue;
            }
            file.settled = entry.kind;
            file.done = true;
            file.reason = entry.reason;
            if (entry.kind == PlannedFile::Clash) {
                file.failures.append(QStringLiteral("[Error] %1 was not cleaned: %2.")
                                         .arg(entry.path, entry.reason));
                file.lines = file.failures;
            } else if (entry.kind == PlannedFile::EarlierResult) {
                file.lines.append(
                    QStringLiteral("-- %1  [the result of %2 of an earlier run: left out]")
                        .arg(entry.path, entry.earlier));
            } else {
                file.lines.append(entry.earlier == entry.path
                        ? QStringLiteral("-- %1  [listed again: cleaned once]").arg(entry.path)
                        : QStringLiteral("-- %1  [the same file as %2: cleaned once]")
                              .arg(entry.path, entry.earlier));
            }
        }
        if (progress)
            progress->noteFileCount(toClean);
        return toClean;
    }

    // Under the lock: passes over the files the plan settled.
    void skipSettled()
    {
        while (nextToTake < qsizetype(files.size()) && files[size_t(nextToTake)].settled)
            ++nextToTake;
    }

    // Under the lock: whether a worker may take the next file now.
    bool mayTakeNext() const
    {
        const qint64 size = files[size_t(nextToTake)].size;
        return inFlight < BatchFileProcessor::workerCount()
            || bytesInFlight + size <= SmallFilesBudget;
    }

    // Under the lock: a file is done. Whoever reports the files is told only when it is the
    // next one to report, the only one a report ever waits for.
    bool markDone(qsizetype index)
    {
        File &file = files[size_t(index)];
        file.done = true;
        --inFlight;
        bytesInFlight -= file.size;
        if (file.writeBegun)
            --writing;
        // A stopped run waits for its last write, whichever file that is.
        const bool lastWrite = stopped && file.writeBegun && writing == 0;
        if (index != nextToReport && !lastWrite)
            return false;
        if (fileDone)
            fileDone();
        return true;
    }

    void notify(bool reporter)
    {
        changed.notify_all();
        if (reporter)
            vx::MainThread::wake(); // the thread that started the run may wait on the main thread
    }

    // Under the lock, by the one worker that flushes: flushes the folders of the files written,
    // each folder once for all the files waiting on it, until no file waits. The other workers
    // go on meanwhile, and what they write waits for the next round.
    void flushFolders(std::unique_lock<std::mutex> &guard)
    {
        while (!unflushed.empty()) {
            const std::vector<Unflushed> round = std::exchange(unflushed, {});
            guard.unlock();
            QStringList folders;
            for (const Unflushed &file : round)
                for (const QString &folder : file.folders)
                    if (!folders.contains(folder))
                        folders.append(folder);
            for (const QString &folder : std::as_const(folders))
                vx::syncFolder(folder);
            guard.lock();
            bool reporter = false;
            for (const Unflushed &file : round)
                reporter = markDone(file.index) || reporter;
            guard.unlock();
            notify(reporter);
            guard.lock();
        }
    }

    // A worker: takes the files in order until there are none left or the run stops.
    void work()
    {
        for (;;) {
            qsizetype index;
            {
                std::unique_lock guard(lock);
                const auto over = [&] {
                    skipSettled();
                    return stopped || quitting || nextToTake >= qsizetype(files.size());
                };
                changed.wait(guard, [&] { return over() || mayTakeNext(); });
                if (over())
                    return;
                index = nextToTake++;
                ++inFlight;
                bytesInFlight += files[size_t(index)].size;
            }
            FileLines lines;
            QStringList folders;
            FileCleaner cleaner;
            cleaner.setLogger(&lines);
            cleaner.setUnflushedFolders(&folders);
            const QString &path = files[size_t(index)].path;
            // Once the run is stopped no write begins; one that began is finished.
            cleaner.setAboutToWrite([this, index, &path](const QString &result) {
                {
                    const std::lock_guard guard(lock);
                    if (stopped || quitting)
                        return false;
                    File &file = files[size_t(index)];
                    if (!file.writeBegun) {
                        file.writeBegun = true;
                        ++writing;
                    }
                }
                if (progress)
                    progress->noteWriting(path, result);
                return true;
            });
            try {
                cleaner.cleanSingleFileWithOptions(path, options, this->cleaner);
            } catch (const std::exception &e) {
                vx::log("Cleaning %@ failed: %@", path, QString::fromUtf8(e.what()));
                cleaner.writeFailure(
                    QStringLiteral("[Error] Unable to correctly process file at: %1").arg(path));
            } catch (...) {
                cleaner.writeFailure(
                    QStringLiteral("[Error] Unable to correctly process file at: %1").arg(path));
            }
            std::unique_lock guard(lock);
            File &file = files[size_t(index)];
            file.lines = std::move(lines.lines);
            file.failures = cleaner.failures();
            file.written = !cleaner.writtenResults().isEmpty() && file.failures.isEmpty();
            file.heldBack = cleaner.heldBack();
            if (folders.isEmpty()) {
                const bool reporter = markDone(index);
                guard.unlock();
                notify(reporter);
                continue;
            }
            // A flush of a folder costs what a flush of the whole device's cache does, however
            // many files it takes in: the first worker to find none flushing flushes for all.
            unflushed.push_back({ index, std::move(folders) });
            if (flushing)
                continue;
            flushing = true;
            flushFolders(guard);
            flushing = false;
        }
    }

    // Stops the run. Asked for (`report`), the reporter is still told of the files done and,
    // at once when no write is under way, that the run can end; otherwise (the processor goes
    // away) it is told nothing more.
    void stop(bool report)
    {
        bool reporter = false;
        {
            const std::lock_guard guard(lock);
            stopped = true;
            if (!report) {
                fileDone = {};
            } else if (!asked) {
                asked = true;
                if (writing == 0 && fileDone) {
                    fileDone();
                    reporter = true;
                }
            }
        }
        notify(reporter);
    }

    // Under the lock: the outcome of a file, its lines and failures handed over.
    Outcome take(qsizetype index, QStringList &lines, QStringList &failures)
    {
        File &file = files[size_t(index)];
        lines = std::exchange(file.lines, {});
        failures = std::exchange(file.failures, {});
        Outcome outcome { file.path, file.resultPath, Outcome::NotCleaned, file.reason };
        if (file.settled == PlannedFile::Repeat)
            outcome.state = Outcome::Repeat;
        else if (file.settled == PlannedFile::EarlierResult)
            outcome.state = Outcome::EarlierResult;
        else if (file.written)
            outcome.state = Outcome::Written;
        else if (file.heldBack && failures.isEmpty()) {
            // Its lines tell of a cleaning whose result was dropped.
            outcome.state = Outcome::NotReached;
            lines.clear();
        }
        return outcome;
    }
};

BatchFileProcessor::BatchFileProcessor() = default;

BatchFileProcessor::~BatchFileProcessor()
{
    if (m_run)
        m_run->stop(false);
}

int BatchFileProcessor::workerCount()
{
    static const int count = std::max(1, QThread::idealThreadCount());
    return count;
}

void BatchFileProcessor::writeLog(const QString &line)
{
    VXWriteLog(m_logger, line);
}

std::vector<BatchFileProcessor::PlannedFile> BatchFileProcessor::plan(
    const QStringList &files, const QVariantMap &options, const QList<bool> &fromFolders)
{
    const size_t count = size_t(files.size());
    std::vector<PlannedFile> planned(count);
    std::vector<QString> keys(count);
    std::vector<QString> results(count);
    FileKeys fileKeys;
    // A result in the place of its own file is the cleaning in place that was asked for only
    // when no destination was, and the name is the file's own.
    const bool destination = DictionaryUtilities::boolForKey(options, UseDestinationFolderKey)
        && options.contains(DestFolderKey);
    const bool replaceEarlier = DictionaryUtilities::boolForKey(options, ReplaceEarlierResultsKey);
    // The files whose result goes elsewhere than the file itself, by their result.
    QHash<QString, qsizetype> resultOf;
    for (size_t i = 0; i < count; ++i) {
        PlannedFile &file = planned[i];
        file.path = files.at(qsizetype(i));
        file.resultPath = FileCleaner::plannedResultPath(file.path, options);
        keys[i] = fileKeys.key(file.path);
        if (file.resultPath.isNull())
            continue;
        results[i] = file.resultPath == file.path ? keys[i] : fileKeys.key(file.resultPath);
        if (results[i] != keys[i] && !resultOf.contains(results[i]))
            resultOf.insert(results[i], qsizetype(i));
    }
    // The first entry of each file of the batch. A file found in a folder that is the result of
    // another file is what an earlier run made, not a file to clean (unless its own result is
    // itself: then it is no result of these options, and it is refused below).
    QHash<QString, qsizetype> sources;
    for (size_t i = 0; i < count; ++i) {
        PlannedFile &file = planned[i];
        const auto maker = resultOf.constFind(keys[i]);
        if (i < size_t(fromFolders.size()) && fromFolders.at(qsizetype(i))
            && maker != resultOf.cend() && results[i] != keys[i]) {
            file.kind = PlannedFile::EarlierResult;
            file.earlier = files.at(*maker);
            continue;
        }
        const auto first = sources.constFind(keys[i]);
        if (first == sources.cend()) {
            sources.insert(keys[i], qsizetype(i));
            continue;
        }
        const QString &other = files.at(*first);
        // Writing one name of a file with two would leave the other as it was.
        if (areTwoNames(file.path, other)) {
            file.kind = PlannedFile::Clash;
            file.reason = QStringLiteral("it is the same file as %1 of this batch (a hard link)")
                              .arg(other);
            continue;
        }
        file.kind = PlannedFile::Repeat;
        file.earlier = other;
    }
    // The file whose result each path is, among the files that will be written.
    QHash<QString, qsizetype> owners;
    for (size_t i = 0; i < count; ++i) {
        PlannedFile &file = planned[i];
        const QString &result = results[i];
        if (file.kind != PlannedFile::Clean || result.isEmpty())
            continue;
        if (result == keys[i]) {
            if (destination || file.resultPath != file.path) {
                file.kind = PlannedFile::Clash;
                file.reason
                    = QStringLiteral("its result %1 would replace the file itself (through a link "
                                     "or as its own destination)")
                          .arg(file.resultPath);
            }
            continue;
        }
        const auto source = sources.constFind(result);
        if (source != sources.cend()) {
            const QString &other = files.at(*source);
            file.kind = PlannedFile::Clash;
            file.reason = file.resultPath == other
                ? QStringLiteral("its result would replace %1 of this batch").arg(other)
                : QStringLiteral("its result %1 would replace %2 of this batch")
                      .arg(file.resultPath, other);
            continue;
        }
        const auto owner = owners.constFind(result);
        if (owner != owners.cend()) {
            file.kind = PlannedFile::Clash;
            file.reason
                = QStringLiteral("its result %1 would replace the result of %2 of this batch")
                      .arg(file.resultPath, files.at(*owner));
            continue;
        }
        owners.insert(result, qsizetype(i));
        if (!replaceEarlier && somethingAt(file.resultPath)) {
            file.kind = PlannedFile::Clash;
            file.reason = QStringLiteral("its result %1 exists already (of an earlier run?) and "
                                         "is not replaced")
                              .arg(file.resultPath);
        }
    }
    return planned;
}

void BatchFileProcessor::cleanFiles(const QStringList &paths, const QString &cleaner)
{
    cleanFilesWithOptions(paths, { { CleanerNameKey, cleaner } });
}

void BatchFileProcessor::cleanFilesWithOptions(const QStringList &paths, const QVariantMap &options)
{
    if (!start(paths, options))
        return;
    while (hasNextFile()) {
        if (!nextFileReady()) {
            // A worker may need the main thread (a custom cleaner compiles there).
            if (vx::MainThread::isCurrent()) {
                vx::MainThread::waitServing([this] {
                    const std::lock_guard held(m_run->lock);
                    return m_run->settled();
                });
            } else {
                std::unique_lock held(m_run->lock);
                while (!m_run->settled())
                    m_run->changed.wait_for(held, std::chrono::milliseconds(50));
            }
        }
        takeNextFile();
    }
    finish();
}

bool BatchFileProcessor::start(
    const QStringList &paths, const QVariantMap &options, std::function<void()> fileDone)
{
    if (m_run)
        m_run->stop(false);
    m_run.reset();
    m_failures.clear();
    m_outcomes.clear();
    m_stopped = false;
    FileCollector collector;
    if (options.contains(ExtensionsKey))
        collector.setExtensions(options.value(ExtensionsKey).toStringList());
    const QStringList files = collector.collectFiles(paths,
        { QString::fromLatin1(vx::ContentTypes::Text), QString::fromLatin1(vx::ContentTypes::Rtf),
            QString::fromLatin1(vx::ContentTypes::Rtfd) });

    const ActionEngine::Cleaner cleaner = m_cleaner
        ? *m_cleaner
        : ActionEngine::shared().resolveCleaner(
            DictionaryUtilities::stringForKey(options, CleanerNameKey));
    if (cleaner.name().isEmpty()) {
        m_failures.append(QStringLiteral("Error: Cleaner Name undefined, action canceled."));
        writeLog(m_failures.last());
        return false;
    }

    writeLog(QStringLiteral("---CleanFiles---"));
    writeLog(QStringLiteral("Cleaner: \"%1\"")
                 .arg(ActionEngine::shared().nameFromToken(cleaner.name())));
    writeLog(QStringLiteral("Files:"));
    // What was given and is not cleaned is named, with why: a file asked for by name is a
    // failure of the run; the other files of a folder are only counted.
    const auto fail = [this](const QString &line) {
        m_failures.append(line);
        writeLog(line);
    };
    for (const QString &path : collector.notCollected())
        fail(somethingAt(path)
                ? QStringLiteral("[Error] %1 was not cleaned: it is not a text, RTF or RTFD file "
                                 "(name its extension among the extensions to clean it as text).")
                      .arg(path)
                : QStringLiteral("[Error] %1 was not cleaned: nothing is there.").arg(path));
    for (const auto &[folder, count] : collector.passedOverInFolders())
        writeLog(QStringLiteral("-- %1  [%2 of its files skipped: not text, RTF or RTFD]")
                     .arg(folder)
                     .arg(count));

    auto run = std::make_shared<Run>();
    run->options = options;
    run->cleaner = cleaner;
    run->fileDone = std::move(fileDone);
    if (m_progressFile >= 0)
        run->progress = std::make_unique<ProgressFile>(m_progressFile);
    const qsizetype toClean = run->plan(files, collector.fromFolders());
    if (toClean == 0 && m_failures.isEmpty()
        && std::none_of(run->files.cbegin(), run->files.cend(),
            [](const Run::File &file) { return !file.failures.isEmpty(); }))
        fail(QStringLiteral("[Error] Nothing was cleaned: no text, RTF or RTFD file to clean "
                            "among what was given."));
    m_run = run;
    const qsizetype count = std::min<qsizetype>(threadCount(), toClean);
    for (qsizetype i = 0; i < count; ++i)
        workers().start([run] { run->work(); });
    return true;
}

bool BatchFileProcessor::hasNextFile() const
{
    if (!m_run)
        return false;
    const std::lock_guard held(m_run->lock);
    return m_run->hasNextFile();
}

bool BatchFileProcessor::nextFileReady() const
{
    if (!m_run)
        return false;
    const std::lock_guard held(m_run->lock);
    return m_run->nextToReport < qsizetype(m_run->files.size())
        && m_run->isDone(m_run->nextToReport);
}

void BatchFileProcessor::takeNextFile()
{
    if (!nextFileReady())
        return;
    QStringList lines;
    QStringList failures;
    Outcome outcome;
    {
        const std::lock_guard held(m_run->lock);
        outcome = m_run->take(m_run->nextToReport++, lines, failures);
    }
    for (const QString &line : std::as_const(lines))
        writeLog(line);
    m_failures.append(failures);
    m_outcomes.append(outcome);
}

void BatchFileProcessor::stop()
{
    if (m_run)
        m_run->stop(true);
}

void BatchFileProcessor::finish()
{
    if (!m_run)
        return;
    const std::shared_ptr<Run> run = std::exchange(m_run, {});
    run->stop(false);
    qsizetype notReached = 0;
    for (qsizetype i = run->nextToReport; i < qsizetype(run->files.size()); ++i) {
        QStringList lines;
        QStringList failures;
        Outcome outcome;
        {
            const std::lock_guard held(run->lock);
            const Run::File &file = run->files[size_t(i)];
            // What the run never reached (stopped, or the application quits) is not cleaned, and
            // says so; a file done meanwhile is reported as it went.
            outcome = file.done
                ? run->take(i, lines, failures)
                : Outcome { file.path, file.resultPath, Outcome::NotReached, file.reason };
        }
        for (const QString &line : std::as_const(lines))
            writeLog(line);
        m_failures.append(failures);
        m_outcomes.append(outcome);
        notReached += outcome.state == Outcome::NotReached ? 1 : 0;
    }
    if (notReached > 0) {
        m_stopped = true;
        writeLog(QStringLiteral("Stopped: %1 files were left as they were.").arg(notReached));
    }
    writeLog(QStringLiteral("--end---"));
}
