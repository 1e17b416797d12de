/*
 * Sends text to the engine for cleaning and brings the result back, either as a value or written
 * straight to a file descriptor. Text normally travels on a pasteboard that the engine finds by
 * name and answers on; cleanTextFileIntoFile instead hands over an open file and uses the
 * pasteboard only for the answer. That pasteboard lasts for one call, so the result has to be read
 * or written out before its PrivatePasteboard goes out of scope. Methods that return text fall
 * back to the text given on failure, while those that write to a descriptor report a FileOutput.
 */
#include "extras/automator/textapply.h"

#include "clients/agent/enginecommandclient.h"
#include "extras/automator/interruptcleanup.h"
#include "model/attributedstringpasteboard.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/utf8.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace
{

const QString TextType = QString::fromLatin1(vx::PasteboardTypeString);

// A pasteboard of its own for one run, removed from the store when the run ends, also when
// the run is interrupted while the engine cleans it.
class PrivatePasteboard
{
public:
    // The action holds its own copy of the pasteboard handle, not a pointer to this object,
    // because it runs on the cleanup thread. m_pasteboard must stay declared before
    // m_releaseOnInterrupt, since members are initialized in declaration order and the lambda
    // copies it.
    PrivatePasteboard()
        : m_pasteboard(vx::Pasteboard::withUniqueName())
        , m_releaseOnInterrupt(VXInterruptCleanup::add(
              [pasteboard = m_pasteboard]() mutable { pasteboard.releaseGlobally(); }))
    {
    }
    ~PrivatePasteboard()
    {
        // Unregistering comes first: remove() takes the lock under which the cleanup thread runs
        // its actions, so the two releases cannot overlap.
        VXInterruptCleanup::remove(m_releaseOnInterrupt);
        m_pasteboard.releaseGlobally();
    }
    // A copy would unregister the same id and release the same pasteboard a second time, possibly
    // while the first is still in use.
    PrivatePasteboard(const PrivatePasteboard &) = delete;
    PrivatePasteboard &operator=(const PrivatePasteboard &) = delete;

    vx::Pasteboard *operator->() { return &m_pasteboard; }
    vx::Pasteboard &operator*() { return m_pasteboard; }

private:
    vx::Pasteboard m_pasteboard;
    int m_releaseOnInterrupt;
};

void pasteboardFailed(vx::Error *error, const vx::Error &cause)
{
    VXSetWorkflowActionError(error, VXBundleAction::PasteboardError,
        QStringLiteral("The text cannot be put on a pasteboard for the engine: %1")
            .arg(cause.localizedDescription()));
}

} // namespace

textapply::textapply()
{
    initialize();
}

QVariant textapply::runWithInput(const QVariant &input, vx::Error *error)
{
    // The type must match exactly, so a value that merely converts to a string, such as the number
    // 42, is refused below. The cleaner is checked first: 42 with no cleaner gives
    // MissingCleanerError, not UnsupportedInputError.
    const bool plain = input.typeId() == QMetaType::QString;
    const bool styled = input.typeId() == qMetaTypeId<vx::AttributedString>();
    const QVariant cleaner = m_parameters.value(CleanerNameKey);
    if (!cleaner.isValid() || cleaner.toString().isEmpty()) {
        vx::log("Unable to find cleaner and/or text content");
        VXSetWorkflowActionError(
            error, MissingCleanerError, QStringLiteral("No cleaner is chosen."));
        return input;
    }
    if (plain)
        return privateCleanPlainTextWithCleaner(input.toString(), cleaner.toString(), error);
    if (styled)
        return QVariant::fromValue(privateCleanRichTextWithCleaner(
            input.value<vx::AttributedString>(), cleaner.toString(), error));
    vx::log("Unable to find text content");
    VXSetWorkflowActionError(error, UnsupportedInputError,
        QStringLiteral("The input is neither plain nor styled text."));
    return input;
}

QString textapply::privateCleanPlainTextWithCleaner(
    const QString &text, const QString &cleaner, vx::Error *error)
{
    bool cleaned = false;
    const QByteArray result = cleanUtf8TextWithCleaner(text.toUtf8(), cleaner, error, &cleaned);
    // When nothing was cleaned, the caller gets its own string and not one converted to UTF-8 and
    // back, which would replace a lone surrogate.
    return cleaned ? vx::textOfUtf8(result) : text;
}

bool textapply::cleanOnPasteboard(vx::Pasteboard &pasteboard, const QByteArray &text,
    const QString &cleaner, vx::Error *error, vx::PasteboardItemsMark *mark)
{
    // Callers may pass a null `error`, so failures are detected through a local one and copied out
    // only when there is somewhere to put them.
    vx::Error failure;
    {
        vx::PasteboardItem item;
        item.setData(text, TextType);
        if (pasteboard.replaceContents({ item }, &failure) < 0) {
            pasteboardFailed(error, failure);
            return false;
        }
    } // the bytes are on the pasteboard now
    // The mark has to be taken between the replacement and the command: earlier it would describe
    // the old contents, later the engine's answer could pass for the items sent.
    if (mark)
        *mark = pasteboard.markItems();
    // The command's return value is not used; only `failure` decides, and the cleaned text is left
    // on the pasteboard for the caller to fetch.
    m_engine.serverCommand(EngineCommand::CleanText, pasteboard.name(), cleaner, true, &failure);
    if (failure) {
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

QByteArray textapply::cleanUtf8TextWithCleaner(
    const QByteArray &text, const QString &cleaner, vx::Error *error, bool *cleaned)
{
    // Cleared at the start so that the early returns below need not touch it.
    if (cleaned)
        *cleaned = false;
    PrivatePasteboard pasteboard;
    if (!cleanOnPasteboard(*pasteboard, text, cleaner, error))
        return text;
    const QByteArray result = pasteboard->dataForType(TextType);
    // Only a null array means that no plain text came back. An empty one that is not null counts
    // as a result, as when a cleaner removes everything.
    if (result.isNull())
        return text;
    if (cleaned)
        *cleaned = true;
    return result;
}

textapply::FileOutput textapply::cleanUtf8TextIntoFile(const QByteArray &text,
    const QString &cleaner, int fd, vx::Error *error, const VXCommandLine::MappedFile *textFile)
{
    PrivatePasteboard pasteboard;
    vx::PasteboardItemsMark sent;
    if (!cleanOnPasteboard(*pasteboard, text, cleaner, error, textFile ? &sent : nullptr))
        return FileOutput::NotCleaned;
    // The engine answers a text it left as it was with a touch, which keeps the items sent.
    if (textFile && pasteboard->stillHoldsItems(sent)) {
        // An empty optional means the file changed since it was opened and nothing was written, so
        // control falls through to the pasteboard, which still holds the text sent.
        if (const std::optional<bool> copied = textFile->copyUnchangedTo(fd)) {
            if (*copied)
                return FileOutput::Written;
            VXSetWorkflowActionError(error, PasteboardError,
                QStringLiteral("The text cannot be written: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return FileOutput::NotWritten;
        }
    }
    // Success with `found` still false means the pasteboard had no plain text; the text given is
    // then written instead.
    bool found = false;
    vx::Error failure;
    if (!pasteboard->writeDataForType(TextType, fd, &found, &failure)) {
        if (error)
            *error = failure;
        return FileOutput::NotWritten;
    }
    if (!found) {
        // The descriptor belongs to the caller, hence DontCloseHandle. QFile buffers, so a full
        // disk may show only at the flush, which is therefore checked too.
        QFile out;
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
            || out.write(text) != text.size() || !out.flush()) {
            VXSetWorkflowActionError(error, PasteboardError,
                QStringLiteral("The text cannot be written: %1").arg(out.errorString()));
            return FileOutput::NotWritten;
        }
    }
    return FileOutput::Written;
}

std::optional<textapply::FileOutput> textapply::cleanTextFileIntoFile(
    const VXCommandLine::MappedFile &textFile, const QString &cleaner, int fd, vx::Error *error,
    bool onlyToARunningEngine)
{
    PrivatePasteboard pasteboard; // where a cleaned text comes back
    vx::Error failure;
    // Made before the engine is asked: it writes only to a pasteboard that still exists, so
    // nothing is left behind when this run ends meanwhile.
    if (pasteboard->clearContents(&failure) < 0) {
        pasteboardFailed(error, failure);
        return FileOutput::NotCleaned;
    }
    QVariantMap answer;
    if (onlyToARunningEngine) {
        const std::optional<QVariant> reply = m_engine.serverCommandWithFileIfRunning(
            EngineCommand::CleanTextFile, pasteboard->name(), cleaner, textFile.fd(), &failure);
        // No engine answered, so the caller may start one and ask again; `error` stays untouched.
        if (!reply)
            return std::nullopt;
        answer = reply->toMap();
    } else {
        answer = m_engine
                     .serverCommandWithFile(EngineCommand::CleanTextFile, pasteboard->name(),
                         cleaner, textFile.fd(), &failure)
                     .toMap();
    }
    if (failure) {
        if (error)
            *error = failure;
        return FileOutput::NotCleaned;
    }
    // A reply without this key comes from an engine that does not take files. It must be told
    // apart from a key holding false, which means the cleaner is unknown.
    if (!answer.contains(VXEngineCommand::CleanerKnownKey))
        return std::nullopt;
    if (!answer.value(VXEngineCommand::CleanerKnownKey).toBool())
        return FileOutput::CleanerUnknown;
    if (answer.value(VXEngineCommand::TextNotUtf8Key).toBool())
        return FileOutput::NotUtf8;
    // Stays false both when the engine reports the text unchanged, which skips the pasteboard
    // altogether, and when no plain text is found there. Both cases end in the copy from the file.
    bool found = false;
    if (!answer.value(VXEngineCommand::TextUnchangedKey).toBool()
        && !pasteboard->writeDataForType(TextType, fd, &found, &failure)) {
        if (error)
            *error = failure;
        return FileOutput::NotWritten;
    }
    if (found)
        return FileOutput::Written;
    // Left as it was (or no plain text came back): the text given, from the file.
    const std::optional<bool> copied = textFile.copyUnchangedTo(fd);
    // Unlike in cleanUtf8TextIntoFile, the text was never put on the pasteboard, so there is
    // nothing to fall back on once the file has changed.
    if (!copied) {
        VXSetWorkflowActionError(error, PasteboardError,
            QStringLiteral("The file changed while it was cleaned; nothing was written."));
        return FileOutput::NotCleaned;
    }
    if (!*copied) {
        VXSetWorkflowActionError(error, PasteboardError,
            QStringLiteral("The text cannot be written: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return FileOutput::NotWritten;
    }
    return FileOutput::Written;
}

vx::AttributedString textapply::privateCleanRichTextWithCleaner(
    const vx::AttributedString &text, const QString &cleaner, vx::Error *error)
{
    PrivatePasteboard pasteboard;
    vx::Error failure;
    if (!VXAttributedStringPasteboard::replaceObjects(*pasteboard, { text }, &failure)) {
        pasteboardFailed(error, failure);
        return text;
    }
    m_engine.serverCommand(EngineCommand::CleanText, pasteboard->name(), cleaner, true, &failure);
    if (failure) {
        if (error)
            *error = failure;
        return text;
    }
    const QList<vx::AttributedString> cleaned
        = VXAttributedStringPasteboard::readObjects(*pasteboard);
    // One object was sent, so only the first is taken. An empty list returns the text given
    // without setting `error`.
    return cleaned.isEmpty() ? text : cleaned.first();
}
