#pragma once
// For the tests on a real X clipboard: the helper program that owns or reads it from outside
// this process.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "tests/support/spinuntil.h"

namespace clipboardtest
{

inline QString helper()
{
    return qEnvironmentVariable("VERMILOX_BIN_DIR") + QStringLiteral("/vxclipboardhelper");
}

// Waits until the process has ended, serving the clipboard meanwhile.
inline bool finished(QProcess &process)
{
    return vxtest::spinUntil([&process] { return process.state() == QProcess::NotRunning; });
}

// What another program reads from the clipboard in the form.
inline QByteArray readClipboard(const QString &mimeType)
{
    QProcess reader;
    reader.start(helper(), { QStringLiteral("--read"), mimeType });
    // This process may own the clipboard: it serves the reader while it waits.
    if (!finished(reader))
        return "<reader did not finish>";
    return reader.readAllStandardOutput();
}

} // namespace clipboardtest
