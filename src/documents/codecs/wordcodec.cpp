#include "src/documents/codecs/wordcodec.h"

#include "src/documents/codecs/docxreader.h"
#include "src/documents/wordexport/worddocumentwriter.h"

#include "platform/core/log.h"
#include "platform/core/rtfreader.h"
#include "platform/dbus/workspace.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace WordCodec
{

namespace
{

    const QString ImporterName = QStringLiteral("vxwordimport");
    // A Word file that takes the helper longer than this is given up. The helper bounds its
    // own time below this and says so; this is for a helper that does not answer at all.
    constexpr int ImportTimeoutMilliseconds = 60 * 1000;
    // How often a wait for the helper looks whether it was cancelled.
    constexpr int CancelPollMilliseconds = 100;

    void setError(
        vx::Error *error, const QString &path, const QString &reason, ErrorCode code = ReadError)
    {
        if (!error)
            return;
        *error = vx::Error(QString::fromLatin1(ErrorDomain), code,
            QVariantMap {
                { QString::fromLatin1(vx::LocalizedDescriptionKey),
                    QStringLiteral("The document \u201c%1\u201d could not be opened. %2")
                        .arg(QFileInfo(path).fileName(), reason) },
                { QString::fromLatin1(vx::FilePathErrorKey), path },
            });
    }

    std::optional<vx::AttributedString> readRtf(
        const QByteArray &data, const QString &path, vx::Error *error)
    {
        vx::Error rtfError;
        std::optional<vx::RichTextDocument> document = vx::RtfReader().read(data, &rtfError);
        if (!document) {
            setError(error, path, rtfError.localizedDescription());
            return std::nullopt;
        }
        return document->text;
    }

    // What the helper tells on lines of their own that start with `tag` ("reason: ", "left
    // out: "), in their order; the Word reader's own messages lie between them.
    QStringList taggedLines(const QString &messages, QLatin1String tag)
    {
        QStringList found;
        for (const QString &line : messages.split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(tag))
                found.append(line.mid(tag.size()).trimmed());
        }
        return found;
    }

    // Waits for the helper to end: false, with the helper stopped, when it took too long or
    // the reading was cancelled.
    bool waitForHelper(QProcess &process, const std::atomic_bool *cancelled)
    {
        const QDeadlineTimer deadline(ImportTimeoutMilliseconds);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()
            && !(cancelled && cancelled->load()))
            process.waitForFinished(
                int(qMin<qint64>(CancelPollMilliseconds, deadline.remainingTime())));
        const bool finished = process.state() == QProcess::NotRunning;
        if (!finished) {
            process.kill();
            process.waitForFinished();
        }
        return finished;
    }

    std::optional<vx::AttributedString> readWord97(const QString &path, vx::Error *error,
        QStringList *leftOut, const std::atomic_bool *cancelled)
    {
        const QString importer = importerPath();
        if (importer.isEmpty()) {
            setError(error, path,
                QStringLiteral("Reading Word 97-2003 documents needs the program %1.")
                    .arg(ImporterName),
                ImporterMissingError);
            return std::nullopt;
        }
        QProcess process;
        process.setProgram(importer);
        process.setArguments({ path });
        process.start(QIODevice::ReadOnly);
        const bool finished = waitForHelper(process, cancelled);
        if (!finished && cancelled && cancelled->load())
            return std::nullopt;
        if (process.error() == QProcess::FailedToStart) {
            setError(error, path,
                QStringLiteral("The program %1 could not be started.").arg(ImporterName),
                ImporterMissingError);
            return std::nullopt;
        }
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            // The Word reader's own warnings and assertions are for the log; the person reads
            // one sentence of ours.
            const QString messages = QString::fromUtf8(process.readAllStandardError()).trimmed();
            if (!messages.isEmpty())
                vx::log("%@ could not read %@: %@", ImporterName, path, messages);
            // Empty when the helper gave none (it was stopped, or it failed in the Word reader).
            QString reason = taggedLines(messages, QLatin1String("reason: ")).value(0);
            if (reason.isEmpty())
                reason = finished ? QStringLiteral("It is not a Word document that can be read.")
                                  : QStringLiteral("Reading it took longer than a minute.");
            setError(error, path, reason, finished ? ReadError : ReadTimeoutError);
            return std::nullopt;
        }
        if (leftOut) {
            *leftOut = taggedLines(
                QString::fromUtf8(process.readAllStandardError()), QLatin1String("left out: "));
        }
        return readRtf(process.readAllStandardOutput(), path, error);
    }

} // namespace

std::optional<vx::AttributedString> read(
    const QString &path, vx::Error *error, QStringList *leftOut, const std::atomic_bool *cancelled)
{
    if (error)
        *error = vx::Error();
    if (leftOut)
        leftOut->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, path, file.errorString());
        return std::nullopt;
    }
    const QByteArray head = file.peek(8);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        file.close();
        return readWord97(path, error, leftOut, cancelled);
    }
    const QByteArray data = file.readAll();
    if (data.startsWith("PK\x03\x04")) {
        vx::Error docxError;
        std::optional<vx::AttributedString> text = DocxReader::read(data, &docxError, leftOut);
        if (!text)
            setError(error, path, docxError.localizedDescription());
        return text;
    }
    if (data.startsWith("{\\rtf"))
        return readRtf(data, path, error);
    setError(error, path, QStringLiteral("It is not in a Word format."));
    return std::nullopt;
}

std::optional<QByteArray> write(const vx::AttributedString &text, vx::Error *error)
{
    std::optional<QByteArray> data = WordExport::WordDocumentWriter::write(text);
    if (!data && error)
        *error = vx::Error(QString::fromLatin1(ErrorDomain), WriteError,
            QVariantMap { { QString::fromLatin1(vx::LocalizedDescriptionKey),
                QStringLiteral("The text is too large for a Word 97 document.") } });
    return data;
}

QString importerPath()
{
    return vx::Workspace::findExecutable(ImporterName);
}

} // namespace WordCodec
