#pragma once

#include "extras/automator/vermilox7nametokentransformer.h"
#include "extras/automator/workflowengineclient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

// What the command-line front ends of the two workflow actions share. Results go to standard
// output only once the work has succeeded, so a failure leaves it empty.
namespace VXCommandLine
{

inline constexpr int FailureStatus = 1;
inline constexpr int UsageStatus = 2;

// Prints "<program>: <message>" on standard error; answers `status`.
int fail(const QString &message, int status = FailureStatus);

// Why standard output cannot take a result ("standard output is closed", "... is open only for
// reading"); nullptr when it can. Asked before anything else opens a file: a file opened while
// standard output is closed takes its number, and what was meant for the caller would go into
// it.
const char *standardOutputProblem();

// Starts the engine unless it runs and waits until it has published its cleaner lists. The
// engine lives on after this program, so it gets none of this program's standard streams.
// False, with *problem saying why, when it cannot be started.
bool startEngine(VXWorkflowEngineClient &engine, QString *problem);

// The token of a cleaner given by its token or its display name (in any case); nothing when
// the engine's lists know neither.
std::optional<QString> cleanerToken(
    const Vermilox7NameTokenTransformer &transformer, const QString &nameOrToken);
// The same, asking the running engine first whether the text is the token of one of its
// cleaners: the lists are read (a long property list) only for a display name, or when the
// engine cannot say.
std::optional<QString> cleanerToken(VXWorkflowEngineClient &engine,
    const Vermilox7NameTokenTransformer &transformer, const QString &nameOrToken);

// The display names of a cleaner list ({"name", "token"} entries).
QStringList cleanerNames(const QVariantList &cleaners);

// A regular file's bytes, mapped rather than read into fresh memory (when first asked for, if
// the file was only opened). The bytes stay valid while
// the object lives, as long as nobody shortens the file meanwhile: reading a page cut off
// would raise SIGBUS, so bytes read in this process are read through isMappedUtf8, and other
// uses hand them to the system, which reports such a page as an error.
class MappedFile
{
public:
    // Nothing, with errno set, when the file cannot be mapped (not a regular file, empty, ...).
    static std::unique_ptr<MappedFile> map(int fd);
    // The same, but the file is mapped only when its bytes are first asked for: a file handed
    // on whole (fd(), copyUnchangedTo) is never mapped at all.
    static std::unique_ptr<MappedFile> open(int fd);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // The bytes, not copied: valid while this object lives; null when they cannot be mapped.
    QByteArray bytes() const;
    // A descriptor of the file, open for reading, which lives as long as the object.
    int fd() const { return m_fd; }
    // Whether the bytes are UTF-8 (isUtf8); nothing when the file was shortened meanwhile (or
    // cannot be mapped).
    std::optional<bool> isMappedUtf8() const;
    // Copies the bytes to the descriptor from the file, by the system, if the file was not
    // changed since it was opened: nothing, with nothing written, when it was; false, with
    // errno, when the copy failed.
    std::optional<bool> copyUnchangedTo(int fd) const;

private:
    MappedFile(int fd, qsizetype size, qint64 modified)
        : m_fd(fd)
        , m_size(size)
        , m_modified(modified)
    {
    }
    bool ensureMapped() const;

    int m_fd;
    mutable const char *m_data = nullptr;
    qsizetype m_size;
    qint64 m_modified; // the file's change time when it was opened (ns)
};

// Writes everything to standard output; false when it could not.
bool writeStandardOutput(const QByteArray &bytes);
bool printLines(const QStringList &lines);

} // namespace VXCommandLine
