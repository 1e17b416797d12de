#pragma once

#include "extras/automator/vermilox7nametokentransformer.h"
#include "extras/automator/workflowengineclient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// What the command-line front ends of the two workflow actions share. Results go to standard
// output only once the work has succeeded, so a failure leaves it empty.
namespace VXCommandLine
{

inline constexpr int FailureStatus = 1;
inline constexpr int UsageStatus = 2;

// Texts of many megabytes pass through the tools and the engine, and on small (4 KB) memory
// pages the faults of touching that much fresh memory cost more than the cleaning. The C
// library gives large allocations large pages when the environment asks for it at start-up.
// The environment variable and its setting:
inline constexpr const char *LargePagesVariable = "GLIBC_TUNABLES";
inline constexpr const char *LargePagesSetting = "glibc.malloc.hugetlb=1";
// Asks for large pages in the environment (so the engine a tool starts has them too) and,
// when this process started without them, runs it again with them; it goes on as it is when
// that cannot be done, or when the user's environment already sets the C library's tunables.
void useLargePages(char **argv);

// Prints "<program>: <message>" on standard error; answers `status`.
int fail(const QString &message, int status = FailureStatus);

// Starts the engine unless it runs and waits until it has published its cleaner lists. The
// engine lives on after this program, so it gets none of this program's standard streams.
// False, with *problem saying why, when it cannot be started.
bool startEngine(VXWorkflowEngineClient &engine, QString *problem);

// The token of a cleaner given by its token or its display name (in any case); nothing when
// the engine's lists know neither.
std::optional<QString> cleanerToken(
    const Vermilox7NameTokenTransformer &transformer, const QString &nameOrToken);

// The display names of a cleaner list ({"name", "token"} entries).
QStringList cleanerNames(const QVariantList &cleaners);

// Whether the bytes are well-formed UTF-8 from start to end (no stray or missing continuation
// bytes, no overlong forms, surrogates or values past U+10FFFF). Checked without converting.
bool isUtf8(QByteArrayView bytes);

// Writes everything to standard output; false when it could not.
bool writeStandardOutput(const QByteArray &bytes);
bool printLines(const QStringList &lines);

} // namespace VXCommandLine
