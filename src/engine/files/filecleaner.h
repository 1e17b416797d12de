#pragma once

#include "src/engine/core/actionengine.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class VXLogger;

namespace vx
{
class AttributedString;
struct RichTextDocument;
} // namespace vx

// The keys of a file-cleaning options dictionary. Every key is optional; without a cleaner
// name nothing is cleaned, and an absent value counts as empty, false or 0.
namespace FileCleaningOptions
{
// The cleaner to run: a token or a display name.
inline const QString CleanerNameKey = QStringLiteral("cleanerName");
// Lower-case extensions cleaned as plain text whatever their content type.
inline const QString ExtensionsKey = QStringLiteral("extensions");
// Localized encoding names; absent, unknown or "Automatic": detect on reading, and write in
// the encoding the file was read in.
inline const QString ReadEncodingKey = QStringLiteral("readEncoding");
inline const QString WriteEncodingKey = QStringLiteral("writeEncoding");
// Derive the result name by adding "textToAdd": in front of the whole name (option 0) or
// behind the base name (option 1). When false, the prefix, suffix and extension apply.
inline const QString UseAddTextToNameKey = QStringLiteral("useAddTextToName");
inline const QString TextToAddKey = QStringLiteral("textToAdd");
inline const QString AddTextToNameOptionKey = QStringLiteral("addTextToNameOption");
inline const QString DestNamePrefixKey = QStringLiteral("destNamePrefix");
inline const QString DestNameSuffixKey = QStringLiteral("destNameSuffix");
inline const QString DestNameExtKey = QStringLiteral("destNameExt");
// Write results under the derived name into "destFolder", taken relative to each file's
// folder when it is a relative path and as given when it is absolute; when false a file is
// cleaned in place, or written beside itself when the name options derive another name.
inline const QString UseDestinationFolderKey = QStringLiteral("useDestinationFolder");
inline const QString DestFolderKey = QStringLiteral("destFolder");
// A result that exists already (other than the file itself, cleaned in place) is replaced only
// with this true: the caller asked the person first. Without it the file is not cleaned and the
// run names the result, so that a batch run again never replaces earlier results silently.
inline const QString ReplaceEarlierResultsKey = QStringLiteral("replaceEarlierResults");

enum AddTextToNameOption : qint64 {
    AddTextInFront = 0,
    AddTextAfterBaseName = 1,
};
} // namespace FileCleaningOptions

// Cleans one file on disk with one cleaner: RTF and RTFD files as rich text, plain text in
// any listed encoding, in place or under a derived name in a destination folder. Nothing is
// returned; every outcome is a line for the logger (the system log without one), and a file
// that cannot be read, cleaned or written is left exactly as it was.
class FileCleaner
{
public:
    FileCleaner() = default;
    // The process-wide instance the single-file scripting command uses.
    static FileCleaner &shared();

    VXLogger *logger() const { return m_logger; }
    // Not owned.
    void setLogger(VXLogger *logger) { m_logger = logger; }

    void cleanSingleFile(const QString &path, const QString &cleaner);
    // Looks the options' cleaner name up, once for the file.
    void cleanSingleFileWithOptions(const QString &path, const QVariantMap &options);
    // The same with the cleaner looked up already (a batch's, or a request's): the options'
    // cleaner name is not read.
    void cleanSingleFileWithOptions(
        const QString &path, const QVariantMap &options, const ActionEngine::Cleaner &cleaner);

    // Where the result of cleaning `path` goes; creates the destination folder when one is
    // used. A null path gives a null path. The result lies directly inside the destination
    // folder, or beside the file when there is none: a name option that would make a name
    // with "/", or the name "." or "..", is refused as a failure and gives a null path.
    QString calcResultPath(const QString &path, const QVariantMap &options);
    // The same path, found without making a folder or logging anything (null where
    // calcResultPath refuses the name).
    static QString plannedResultPath(const QString &path, const QVariantMap &options);

    void cleanRichTextFile(const QString &path, const ActionEngine::Cleaner &cleaner,
        const QString &utiType, const QVariantMap &options);
    void cleanPlainTextFile(const QString &path, const ActionEngine::Cleaner &cleaner,
        const QString &utiType, const QVariantMap &options);

    void writeLog(const QString &line);
    // Writes the format with its one argument, only when both are given and the format has a
    // "%@" for it.
    void writeLog(const QString &format, const QString &param1);
    // Logs a file that could not be cleaned or written, and keeps the line for failures().
    void writeFailure(const QString &line);
    // Keeps the line for failures() and writes it to the system log only.
    void noteFailure(const QString &line);
    // The failure lines since the cleaner was made: files that could not be read, cleaned or
    // written, files of a kind it does not clean, and a run without a cleaner.
    const QStringList &failures() const { return m_failures; }

    // A cleaner given a list writes each result as vx::writeFileAtomically() does but for the
    // last flush, of the folder after the rename, and adds the folder to the list instead: a
    // caller that writes many files into few folders flushes each folder once (vx::syncFolder)
    // before it reports the files written. An RTFD package is still flushed at once. Not owned.
    void setUnflushedFolders(QStringList *folders) { m_unflushedFolders = folders; }

    // Asked just before each result replaces what is at its path (which it may not do, if the
    // write fails): false leaves the file as it is, unwritten and not a failure (a batch that
    // was stopped meanwhile). A write that began always finishes.
    void setAboutToWrite(std::function<bool(const QString &result)> gate)
    {
        m_aboutToWrite = std::move(gate);
    }
    // Whether a result was held back by that answer.
    bool heldBack() const { return m_heldBack; }
    // The results written since the cleaner was made.
    const QStringList &writtenResults() const { return m_written; }

private:
    // Write the cleaned text of a rich document as RTF or as an RTFD package.
    void writeRtfResult(const QString &path, const QString &utiType, const QString &resultPath,
        const vx::AttributedString &text, const vx::RichTextDocument &document);
    void writeRtfdResult(const QString &path, const QString &utiType, const QString &resultPath,
        const vx::AttributedString &text, const vx::RichTextDocument &document);

    // Writes a result; logs `doneLine` (when there is one) once it is written, and the failure
    // format with the error's description when it cannot be.
    void writeResult(const QString &path, const QByteArray &bytes, const QString &doneLine,
        const char *failureFormat);

    bool mayWrite(const QString &result)
    {
        if (!m_aboutToWrite || m_aboutToWrite(result))
            return true;
        m_heldBack = true;
        return false;
    }

    VXLogger *m_logger = nullptr;
    QStringList m_failures;
    QStringList m_written;
    QStringList *m_unflushedFolders = nullptr;
    std::function<bool(const QString &)> m_aboutToWrite;
    bool m_heldBack = false;
};
