#pragma once

#include "platform/core/format.h"

#include <QStringList>

namespace vx
{

// Writes one line to the system log: standard error, prefixed with the process name and id.
void logLine(const QString &line);

// Longest text a logged value keeps: a huge value (a name or text that came from outside)
// would otherwise make one line of many megabytes.
inline constexpr qsizetype LogValueLimit = 2000;

// The text cut to LogValueLimit characters, with a note of how much was left out.
QString logExcerpt(const QString &text);
// A text, bytes, array or dictionary argument as its description cut by logExcerpt; other
// arguments as they are.
FormatArg logArgument(const FormatArg &arg);

// The system log with printf-style formatting ("%@" for objects, see format.h).
template <typename... Args> void log(const char *fmt, const Args &...args)
{
    logLine(formatString(fmt, { logArgument(FormatArg(args))... }));
}

// While alive, collects every logged line (in every thread) so a test can read it.
// Lines still go to standard error unless `silent` is set. Captures nest; the innermost
// and every outer one receive each line.
class LogCapture
{
public:
    explicit LogCapture(bool silent = true);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &fragment) const;
    void clear();

private:
    friend void logLine(const QString &line);
    void append(const QString &line);

    bool m_silent;
    QStringList m_lines;
};

} // namespace vx
