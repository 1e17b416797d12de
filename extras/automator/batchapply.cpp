/*
 * Cleans a list of files through one engine command and passes the input on unchanged, whatever
 * the outcome. The engine's reply carries a stopped flag, log lines and failures, which are kept
 * in members; a memory file shared with the engine tells how far a failed or stopped batch got. A
 * failure reaches the caller only through the error argument.
 */
#include "extras/automator/batchapply.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

batchapply::batchapply()
{
    initialize();
}

// Splits at spaces and lowers the case: "JPG Png" gives "jpg" and "png", and repeated spaces add
// no empty entries.
QStringList batchapply::extensionList(const QVariant &extensionListString)
{
    QStringList extensions;
    for (const QString &part : extensionListString.toString().split(u' ', Qt::SkipEmptyParts))
        extensions.append(part.toLower());
    return extensions;
}

QVariantMap batchapply::cleaningOptions() const
{
    QVariantMap options = m_parameters;
    options.insert(
        QStringLiteral("extensions"), extensionList(m_parameters.value(ExtensionListStringKey)));
    return options;
}

QVariant batchapply::runWithInput(const QVariant &input, vx::Error *error)
{
    if (input.typeId() != QMetaType::QVariantList && input.typeId() != QMetaType::QStringList) {
        VXSetWorkflowActionError(
            error, UnsupportedInputError, QStringLiteral("The input is not a list of paths."));
        return input;
    }
    // The engine writes its account of the batch into a file of this process as it goes, so
    // that an engine that ends in the middle still leaves word of what it wrote.
    const int account = ::memfd_create("batchapply-account", MFD_CLOEXEC);
    // Appending makes each write land at the end of the file, whatever the descriptor's offset.
    // When no file could be made the batch still runs, but m_account stays empty.
    if (account >= 0)
        ::fcntl(account, F_SETFL, O_APPEND);
    vx::Error failure;
    const EngineCommand command = EngineCommand::CleanFilesWithOptions;
    const QVariant reply = account >= 0
        ? m_engine.serverCommandWithFile(
            command, input.toList(), cleaningOptions(), account, &failure)
        : m_engine.serverCommand(command, input.toList(), cleaningOptions(), true, &failure);
    m_account = {};
    const QVariantMap answer = reply.toMap();
    m_stopped = answer.value(QString::fromLatin1(EngineProtocolNames::FilesStoppedKey)).toBool();
    if (account >= 0) {
        if (failure || m_stopped) {
            m_account = BatchProgress::read(account);
            // The batch had begun: some files may be cleaned, and the failure must say so.
            if (failure && m_account.files)
                failure
                    = vx::Error(ErrorDomain, BatchCutShortError, failure.localizedDescription());
        }
        ::close(account);
    }
    m_logLines.clear();
    m_failures.clear();
    for (const QVariant &line :
        answer.value(QString::fromLatin1(EngineProtocolNames::FilesLogKey)).toList())
        m_logLines.append(line.toString());
    for (const QVariant &line :
        answer.value(QString::fromLatin1(EngineProtocolNames::FilesFailuresKey)).toList())
        m_failures.append(line.toString());
    // A failure of the command itself outranks the failures of single files, which are joined line
    // by line into one error.
    if (!failure && !m_failures.isEmpty())
        failure = vx::Error(ErrorDomain, CleaningFailedError, m_failures.join(u'\n'));
    if (failure && error)
        *error = failure;
    return input;
}
