#pragma once

#include "src/engine/core/actionengine.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VXLogger;

// Cleans a batch of files and folders with one cleaner: collects the text, RTF and RTFD files
// among the paths (plus the files named directly whose extension the options list) and cleans
// them, reporting progress and failures line by line to its logger, or to the system log
// without one.
//
// A batch never writes over one of its own files or over another of its results: before
// anything is written, a file whose result would be another file of the batch, or the result
// of an earlier file, is a failure that names both, and is left alone while the others are
// cleaned. So is a file whose result is the file itself reached another way (through a link,
// hard or symbolic, or a destination that is its own folder) where a result elsewhere was asked
// for, and a file whose result exists already, unless the options say to replace earlier
// results. A file listed twice (or also through a symbolic link) is cleaned once; the results
// of an earlier run found in a folder of the batch are left out, not cleaned again. What is
// left are files that each read only themselves and write only their own result.
//
// A run that is stopped hands out no more files; a file cleaned but not yet being written is
// left as it was, and the files being written are finished whole.
//
// The files are cleaned side by side on the batch workers (one per core; more for short files,
// whose writes wait for the disk rather than the processor, within a budget of bytes), each
// read only when a worker takes it. The log still lists them in their order. The processor
// itself, its logger and its results belong to the thread that started the run.
class BatchFileProcessor
{
public:
    BatchFileProcessor();
    // Stops handing out files; the files being cleaned are finished without it.
    ~BatchFileProcessor();

    // What a batch does with one of its files, decided before anything is written.
    struct PlannedFile {
        enum Kind {
            Clean, // cleaned, its result written at resultPath
            Repeat, // the file of an earlier entry again (listed twice, or through a link)
            Clash, // its result would replace another file or result of the batch, the file
                   // itself through a link, or an earlier result: not cleaned
            EarlierResult, // found in a folder, the result of another file: left out
        };
        QString path;
        // Null where the name options make no file name (the cleaner reports that).
        QString resultPath;
        Kind kind = Clean;
        // A clash: what the result would replace ("its result would replace … of this
        // batch"); a repeat: the earlier entry; an earlier result: the file it is the result of.
        QString reason;
        QString earlier;
    };
    // The plan of a batch of collected files (collectFiles), in their order; `fromFolders` tells
    // which of them were found inside a folder (none when empty). Paths are compared as the
    // files they name: "./a.txt", "a.txt", a link to it and another name of it are one file.
    static std::vector<PlannedFile> plan(
        const QStringList &files, const QVariantMap &options, const QList<bool> &fromFolders = {});

    // What the last run did with each of its files, in their order.
    struct Outcome {
        enum State {
            Written, // its result is written
            NotCleaned, // failed, or a clash; its failure lines are among failures()
            Repeat, // the file of an earlier entry, cleaned there
            NotReached, // the run stopped (asked to, or the application quit) before it
            EarlierResult, // an earlier result found in a folder, left out
        };
        QString path;
        QString resultPath;
        State state = NotReached;
        // Why a clash was not cleaned (PlannedFile::reason).
        QString reason;
    };
    const QList<Outcome> &outcomes() const { return m_outcomes; }

    // A file for the run's account of its writes (batchprogress.h), for a sender that must know
    // what was written even when this process ends mid-run; -1 for none. The descriptor is not
    // taken: the run keeps a duplicate of its own.
    void setProgressFile(int fd) { m_progressFile = fd; }

    VXLogger *logger() const { return m_logger; }
    // Not owned.
    void setLogger(VXLogger *logger) { m_logger = logger; }

    // The cleaner of the runs that follow, looked up already by the caller: every file of a
    // run is cleaned with it, whatever the options name. Without one, a run looks the options'
    // cleaner name up once, as it starts. Either way a registry rebuilt during the run changes
    // no file's cleaner.
    void setCleaner(const ActionEngine::Cleaner &cleaner) { m_cleaner = cleaner; }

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
    // After stop(), `fileDone` is also called once no file is being written any more.
    bool start(
        const QStringList &paths, const QVariantMap &options, std::function<void()> fileDone = {});
    bool hasNextFile() const;
    bool nextFileReady() const;
    void takeNextFile();
    void finish();
    // Stops the run that start() began: no file is handed out any more, a file cleaned but not
    // yet being written is left as it was, and the files being written finish whole. The run
    // still ends through hasNextFile() and finish(), as soon as those writes are done; the
    // files it did not write are NotReached.
    void stop();
    // Whether the last run was stopped (stop(), or the application quit) before its end.
    bool wasStopped() const { return m_stopped; }

    void writeLog(const QString &line);

    // How many files a batch cleans at once whatever their size: one per core.
    static int workerCount();

private:
    struct Run;

    VXLogger *m_logger = nullptr;
    std::optional<ActionEngine::Cleaner> m_cleaner;
    QStringList m_failures;
    QList<Outcome> m_outcomes;
    int m_progressFile = -1;
    bool m_stopped = false;
    std::shared_ptr<Run> m_run;
};
