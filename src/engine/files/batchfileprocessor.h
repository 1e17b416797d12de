#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class VXLogger;

// Cleans a batch of files and folders with one cleaner: collects the text, RTF and RTFD files
// among the paths (plus the files named directly whose extension the options list) and cleans
// them, reporting progress and failures line by line to its logger, or to the system log
// without one.
//
// The files are cleaned side by side on the batch workers (one per core; more for short files,
// whose writes wait for the disk rather than the processor, within a budget of bytes), each
// read only when a worker takes it. The log still lists them in their order, and
// a file waits for an earlier one of the batch that it reads or writes (the same file listed
// twice, a result that another file of the batch reads or writes), so every result is the
// one cleaning the files one after the other gives. The processor itself, its logger and its
// results belong to the thread that started the run.
class BatchFileProcessor
{
public:
    BatchFileProcessor();
    // Stops handing out files; the files being cleaned are finished without it.
    ~BatchFileProcessor();

    VXLogger *logger() const { return m_logger; }
    // Not owned.
    void setLogger(VXLogger *logger) { m_logger = logger; }

    void cleanFiles(const QStringList &paths, const QString &cleaner);
    // The options are a file-cleaning options dictionary (filecleaner.h). Returns when every
    // file is done; on the main thread it serves the workers' calls meanwhile.
    void cleanFilesWithOptions(const QStringList &paths, const QVariantMap &options);
    // The lines of the files the last run could not clean or write (and of a run without a
    // cleaner), so a caller can report the failure rather than a success.
    const QStringList &failures() const { return m_failures; }

    // The same run for a caller that goes on meanwhile: start() collects the files (false,
    // with the failure kept, when the run cannot start) and starts the workers; `fileDone` is
    // called on a worker each time the next file to report is done, its folder flushed (until
    // the processor is finished or gone); later files done before it are taken with it,
    // and the caller then takes the results ready, in order: while hasNextFile() and
    // nextFileReady(), takeNextFile() logs the next file's lines and keeps its failures.
    // finish() ends the run and its log.
    bool start(
        const QStringList &paths, const QVariantMap &options, std::function<void()> fileDone = {});
    bool hasNextFile() const;
    bool nextFileReady() const;
    void takeNextFile();
    void finish();

    void writeLog(const QString &line);

    // How many files a batch cleans at once whatever their size: one per core.
    static int workerCount();

private:
    struct Run;

    VXLogger *m_logger = nullptr;
    QStringList m_failures;
    std::shared_ptr<Run> m_run;
};
