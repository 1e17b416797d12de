#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Runs text through the scripts that ship among the resources: "html2text.py" (HTML source
// to plain text) and "SmartPunct.pl" (typographic punctuation). The text goes to a private
// temporary file, the script runs on it as a child process through /usr/bin/env (so the
// interpreter named on its first line runs it) with an argument vector and no shell, and what
// it prints is the result. A watchdog ends a script that runs too long, with everything it
// started.
//
// Main thread: a run blocks its caller but keeps the event loop turning while it waits.
class ScriptTools
{
public:
    static ScriptTools &shared();

    static constexpr std::chrono::milliseconds DefaultWatchdogInterval { 15000 };

    QString processWithHTML2Text(const QString &text);
    QString processWithSmartPunct(const QString &text);
    // The script's output, or the text as given when the script is missing, cannot run,
    // fails, runs past the watchdog or prints something that is not UTF-8. A failed or killed
    // script also queues the "task failed" notice.
    QString processText(const QString &text, const QString &command, const QString &type);
    // The same runs, answering nothing where those answer the text as given.
    std::optional<QString> runScript(
        const QString &text, const QString &command, const QString &type);
    std::optional<QString> runHTML2Text(const QString &text);
    std::optional<QString> runSmartPunct(const QString &text);

    // The Markdown processor in process (smart punctuation and notes), as HTML; "" for "".
    QString processWithMarkdown(const QString &text);
    // No title-case script ships: the text comes back as it is.
    QString processWithTitleCase(const QString &text) { return text; }

    // How long a script may run (tests shorten it).
    std::chrono::milliseconds watchdogInterval() const { return m_watchdogInterval; }
    void setWatchdogInterval(std::chrono::milliseconds interval) { m_watchdogInterval = interval; }

    // The arguments after the script's path for a resource name.
    static QStringList argumentsForCommand(const QString &command, const QString &filePath);

private:
    ScriptTools() = default;

    std::chrono::milliseconds m_watchdogInterval = DefaultWatchdogInterval;
};
