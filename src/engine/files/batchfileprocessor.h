#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class FileCleaner;
class VXLogger;

// Cleans a batch of files and folders with one cleaner: collects the text, RTF and RTFD files
// among the paths (plus the files named directly whose extension the options list) and cleans
// each in turn, reporting progress and failures line by line to its logger, or to the system
// log without one. Main thread only.
class BatchFileProcessor
{
public:
    BatchFileProcessor();
    ~BatchFileProcessor();

    VXLogger *logger() const { return m_logger; }
    // Not owned.
    void setLogger(VXLogger *logger) { m_logger = logger; }

    void cleanFiles(const QStringList &paths, const QString &cleaner);
    // The options are a file-cleaning options dictionary (filecleaner.h).
    void cleanFilesWithOptions(const QStringList &paths, const QVariantMap &options);
    // The lines of the files the last run could not clean or write (and of a run without a
    // cleaner), so a caller can report the failure rather than a success.
    const QStringList &failures() const { return m_failures; }

    // The same run a file at a time, for a caller that serves other requests between files:
    // start() collects the files (false, with the failure kept, when the run cannot start),
    // cleanNextFile() cleans one while hasNextFile(), finish() ends the run and its log.
    bool start(const QStringList &paths, const QVariantMap &options);
    bool hasNextFile() const { return m_next < m_files.size(); }
    void cleanNextFile();
    void finish();

    void writeLog(const QString &line);

private:
    VXLogger *m_logger = nullptr;
    QStringList m_failures;
    QStringList m_files;
    qsizetype m_next = 0;
    QVariantMap m_options;
    std::unique_ptr<FileCleaner> m_cleaner;
};
