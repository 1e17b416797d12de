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
        // A file being cleaned as the application quits is finished, never cut off half-way;
        // its cleaning may need the main thread meanwhile.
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

// What names a file on disk in a batch, so that two spellings of one file are one key. Results
// are written by renaming a new file into place, through links: a file reached through a
// link, another spelling, or another case on a file system that ignores case is one file, but
// a hard link is not (writing one name leaves the other as it was). So a folder, or a file with
// one name, is known by its device and inode; anything else by its path with every link
// resolved (the folders once a batch: most files of a batch share a few).
class FileKeys
{
public:
    QString key(const QString &path)
    {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        struct stat info;
        const bool there = ::stat(QFile::encodeName(absolute).constData(), &info) == 0;
        if (there && (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink == 1)))
            return QStringLiteral("#%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
        if (there) {
            const QString canonical = QFileInfo(absolute).canonicalFilePath();
            if (!canonical.isEmpty())
                return canonical;
        }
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
        // Not cleaned by any worker: a repeat or a clash, settled by the plan.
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
    std::vector<File> files;
    std::unique_ptr<ProgressFile> progress;

    mutable std::mutex lock;
    std::condition_variable changed;
    qsizetype nextToTake = 0;
    // The files being cleaned, and their sizes.
    int inFlight = 0;
    qint64 bytesInFlight = 0;
    bool stopped = false;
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
        // Files no worker will take (the application quits) are not waited for.
        return (quitting || stopped) && nextToReport >= nextToTake;
    }

    // Before any worker starts: the files the plan settles are done at once.
    void plan(const QStringList &paths)
    {
        const std::vector<PlannedFile> planned = BatchFileProcessor::plan(paths, options);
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
            } else {
                file.lines.append(entry.earlier == entry.path
                        ? QStringLiteral("-- %1  [listed again: cleaned once]").arg(entry.path)
                        : QStringLiteral("-- %1  [the same file as %2: cleaned once]")
                              .arg(entry.path, entry.earlier));
            }
        }
        if (progress)
            progress->noteFileCount(toClean);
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
        if (index != nextToReport)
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
            if (progress)
                cleaner.setAboutToWrite(
                    [this, &path](const QString &result) { progress->noteWriting(path, result); });
            try {
                cleaner.cleanSingleFileWithOptions(path, options);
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

    void stop()
    {
        {
            const std::lock_guard guard(lock);
            stopped = true;
            fileDone = {};
        }
        changed.notify_all();
    }
};

BatchFileProcessor::BatchFileProcessor() = default;

BatchFileProcessor::~BatchFileProcessor()
{
    if (m_run)
        m_run->stop();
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
    const QStringList &files, const QVariantMap &options)
{
    std::vector<PlannedFile> planned(size_t(files.size()));
    std::vector<QString> results(planned.size());
    FileKeys keys;
    // The first entry of each file of the batch.
    QHash<QString, qsizetype> sources;
    for (qsizetype i = 0; i < files.size(); ++i) {
        PlannedFile &file = planned[size_t(i)];
        file.path = files.at(i);
        file.resultPath = FileCleaner::plannedResultPath(file.path, options);
        const QString source = keys.key(file.path);
        const auto first = sources.constFind(source);
        if (first != sources.cend()) {
            file.kind = PlannedFile::Repeat;
            file.earlier = files.at(*first);
            continue;
        }
        sources.insert(source, i);
        if (!file.resultPath.isNull())
            results[size_t(i)] = file.resultPath == file.path ? source : keys.key(file.resultPath);
    }
    // The file whose result each path is, among the files that will be written.
    QHash<QString, qsizetype> owners;
    for (qsizetype i = 0; i < files.size(); ++i) {
        PlannedFile &file = planned[size_t(i)];
        const QString &result = results[size_t(i)];
        if (file.kind != PlannedFile::Clean || result.isEmpty())
            continue;
        const auto source = sources.constFind(result);
        if (source != sources.cend() && *source != i) {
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
        owners.insert(result, i);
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
        m_run->stop();
    m_run.reset();
    m_failures.clear();
    m_outcomes.clear();
    QStringList files;
    {
        FileCollector collector;
        if (options.contains(ExtensionsKey))
            collector.setExtensions(options.value(ExtensionsKey).toStringList());
        files = collector.collectFiles(paths,
            { QString::fromLatin1(vx::ContentTypes::Text),
                QString::fromLatin1(vx::ContentTypes::Rtf),
                QString::fromLatin1(vx::ContentTypes::Rtfd) });
    }

    const QString cleaner = DictionaryUtilities::stringForKey(options, CleanerNameKey);
    if (cleaner.isEmpty()) {
        m_failures.append(QStringLiteral("Error: Cleaner Name undefined, action canceled."));
        writeLog(m_failures.last());
        return false;
    }

    writeLog(QStringLiteral("---CleanFiles---"));
    writeLog(QStringLiteral("Cleaner: \"%1\"").arg(ActionEngine::shared().nameFromToken(cleaner)));
    writeLog(QStringLiteral("Files:"));

    auto run = std::make_shared<Run>();
    run->options = options;
    run->fileDone = std::move(fileDone);
    if (m_progressFile >= 0)
        run->progress = std::make_unique<ProgressFile>(m_progressFile);
    run->plan(files);
    m_run = run;
    const qsizetype count = std::min<qsizetype>(threadCount(), files.size());
    for (qsizetype i = 0; i < count; ++i)
        workers().start([run] { run->work(); });
    return true;
}

bool BatchFileProcessor::hasNextFile() const
{
    if (!m_run)
        return false;
    const std::lock_guard held(m_run->lock);
    if (m_run->nextToReport >= qsizetype(m_run->files.size()))
        return false;
    // Files no worker will take (the application quits) are not waited for.
    return m_run->isDone(m_run->nextToReport)
        || !(quitting && m_run->nextToReport >= m_run->nextToTake);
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
        Run::File &file = m_run->files[size_t(m_run->nextToReport++)];
        lines = std::move(file.lines);
        failures = std::move(file.failures);
        file.lines.clear();
        file.failures.clear();
        outcome.path = file.path;
        outcome.resultPath = file.resultPath;
        outcome.reason = file.reason;
        outcome.state = file.settled == PlannedFile::Repeat ? Outcome::Repeat
            : file.written                                  ? Outcome::Written
                                                            : Outcome::NotCleaned;
    }
    for (const QString &line : std::as_const(lines))
        writeLog(line);
    m_failures.append(failures);
    m_outcomes.append(outcome);
}

void BatchFileProcessor::finish()
{
    if (!m_run)
        return;
    m_run->stop();
    {
        // What the run never reached (the application quits) is not cleaned, and says so.
        const std::lock_guard held(m_run->lock);
        for (qsizetype i = m_run->nextToReport; i < qsizetype(m_run->files.size()); ++i) {
            const Run::File &file = m_run->files[size_t(i)];
            m_outcomes.append({ file.path, file.resultPath, Outcome::NotReached, file.reason });
        }
    }
    m_run.reset();
    writeLog(QStringLiteral("--end---"));
}
