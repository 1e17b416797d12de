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
