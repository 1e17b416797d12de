/*
 * Turns text into other text, either by running a resource script in a child process or, for
 * Markdown, by calling a library in process. A script run writes the text to a temporary file,
 * starts the interpreter on it, and waits in a local event loop until the process ends or the
 * watchdog kills it. Output is accepted only after a normal exit with status 0 and a strict UTF-8
 * check. runScript answers nothing on failure, and processText turns that into the text it was
 * given.
 */
#include "src/engine/plugins/scripttools.h"

#include "markdown/markdown.h"
#include "model/appservices.h"
#include "platform/core/bundle.h"
#include "platform/core/format.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <signal.h>
#include <unistd.h>

namespace
{

const QString html2TextCommand = QStringLiteral("html2text");
const QString smartPunctCommand = QStringLiteral("SmartPunct");
const QString markdownCommand = QStringLiteral("Markdown");

void queueFailureNotice()
{
    if (const auto services = VXApplicationServices::installed()) {
        services->addModelessMessage(
            { { QStringLiteral("title"), vx::localized(QStringLiteral("taskFailedTitle")) },
                { QStringLiteral("message"), vx::localized(QStringLiteral("taskFailedMsg")) } });
    }
}

// The text in a file only this user can read, removed when the run is over.
std::unique_ptr<QTemporaryFile> writeTemporaryFile(const QString &text)
{
    auto file = std::make_unique<QTemporaryFile>(
        QDir::tempPath() + QStringLiteral("/fileNameXXXXXX.txt"));
    if (!file->open())
        return nullptr;
    const QByteArray utf8 = text.toUtf8();
    // Writes are buffered, so a full disk may show only at the flush; without it the script could
    // read a shortened text.
    if (file->write(utf8) != utf8.size() || !file->flush())
        return nullptr;
    // Closing leaves the file on disk; it is deleted with the QTemporaryFile object, so the caller
    // must hold that until the script has ended.
    file->close();
    return file;
}

// The interpreter the script's first line names ("#!/usr/bin/env python3" -> python3), so
// that a script runs whether or not an installation kept its executable bit. Empty when the
// script names none: it is then started itself.
QStringList interpreterOf(const QString &script)
{
    QFile file(script);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray firstLine = file.readLine(512).trimmed();
    if (!firstLine.startsWith("#!"))
        return {};
    QStringList words = QString::fromUtf8(firstLine.mid(2))
                            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // The env word goes because the caller starts env itself. "#!/usr/bin/env python3 -u" leaves
    // "python3", "-u", while "#!/usr/bin/perl -w" keeps both its words.
    if (!words.isEmpty() && words.first().endsWith(QStringLiteral("/env")))
        words.removeFirst();
    return words;
}

} // namespace

ScriptTools &ScriptTools::shared()
{
    static ScriptTools tools;
    return tools;
}

QString ScriptTools::processWithHTML2Text(const QString &text)
{
    return processText(text, html2TextCommand, QStringLiteral("py"));
}

QString ScriptTools::processWithSmartPunct(const QString &text)
{
    return processText(text, smartPunctCommand, QStringLiteral("pl"));
}

std::optional<QString> ScriptTools::runHTML2Text(const QString &text)
{
    return runScript(text, html2TextCommand, QStringLiteral("py"));
}

std::optional<QString> ScriptTools::runSmartPunct(const QString &text)
{
    return runScript(text, smartPunctCommand, QStringLiteral("pl"));
}

QStringList ScriptTools::argumentsForCommand(const QString &command, const QString &filePath)
{
    if (command == markdownCommand)
        return { QStringLiteral("--html4tags"), filePath };
    if (command == smartPunctCommand)
        return { QStringLiteral("1"), filePath };
    return { filePath };
}

std::optional<QString> ScriptTools::runScript(
    const QString &text, const QString &command, const QString &type)
{
    const QString script = vx::Bundle::main().pathForResource(command, type);
    if (script.isEmpty()) {
        vx::log("The script %@.%@ is missing from the resources", command, type);
        return std::nullopt;
    }
    const std::unique_ptr<QTemporaryFile> input = writeTemporaryFile(text);
    if (!input) {
        vx::log("The text for the script %@ could not be written to a temporary file", command);
        return std::nullopt;
    }

    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/env"));
    process.setArguments(interpreterOf(script) + QStringList { script }
        + argumentsForCommand(command, input->fileName()));
    // A script that reads its standard input meets the end at once instead of waiting. Its error
    // output is forwarded and so stays out of the result.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A process group of its own, so that the watchdog ends whatever the script started too.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    QEventLoop loop;
    bool killed = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        killed = true;
        // The negative number addresses the group the child leads; if that fails, the child alone
        // is killed. The loop is not left here but by the finished signal that follows.
        if (::kill(-pid_t(process.processId()), SIGKILL) != 0)
            process.kill();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A process that fails to start sends no finished signal, so this error must end the loop;
    // after a crash, finished still comes.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });

    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted()) {
        vx::log("The script %@ could not be started: %@", command, process.errorString());
        return std::nullopt;
    }
    watchdog.start(m_watchdogInterval);
    // A quit sent before exec is lost, so a script that has already ended must not enter the loop.
    // User input waits, but timers and other events still run and may call back into the program.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    watchdog.stop();

    // The flag is tested first, since a killed script also counts as crashed. A crash has no valid
    // exit code and is logged as -1.
    if (killed || process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0) {
        if (killed)
            vx::log("The script %@ ran longer than %@ ms and was ended", command,
                qint64(m_watchdogInterval.count()));
        else
            vx::log("The script %@ failed with status %@", command,
                qint64(process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode()));
        queueFailureNotice();
        return std::nullopt;
    }

    const QByteArray output = process.readAllStandardOutput();
    // Stateless makes a character cut off at the end of the output an error instead of a remainder
    // kept for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString result = utf8.decode(output);
    if (utf8.hasError()) {
        // Emptying the user's text because a script printed bytes it should not have would
        // lose it: the text stays as it was.
        vx::log("The script %@ printed text that is not UTF-8", command);
        return std::nullopt;
    }
    return result;
}

QString ScriptTools::processText(const QString &text, const QString &command, const QString &type)
{
    // A script that succeeds and prints nothing gives an empty text; only a missing result brings
    // back the input.
    return runScript(text, command, type).value_or(text);
}

QString ScriptTools::processWithMarkdown(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty())
        return QString("");
    // The view points into utf8, which must outlive the call. The result is copied into a QString
    // before the caller frees it.
    char *html
        = vxmd::markdown_convert_text(std::string_view(utf8.constData(), size_t(utf8.size())),
            vxmd::ext_smart | vxmd::ext_notes, vxmd::format_html);
    const QString result = QString::fromUtf8(html);
    std::free(html);
    return result;
}
