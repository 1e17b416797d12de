#include "extras/automator/textapply.h"

#include "extras/automator/interruptcleanup.h"
#include "model/attributedstringpasteboard.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"

namespace
{

const QString CleanTextCommand = QStringLiteral("cleanText");

// A pasteboard of its own for one run, removed from the store when the run ends, also when
// the run is interrupted while the engine cleans it.
class PrivatePasteboard
{
public:
    PrivatePasteboard()
        : m_pasteboard(vx::Pasteboard::withUniqueName())
        , m_releaseOnInterrupt(VXInterruptCleanup::add(
              [pasteboard = m_pasteboard]() mutable { pasteboard.releaseGlobally(); }))
    {
    }
    ~PrivatePasteboard()
    {
        VXInterruptCleanup::remove(m_releaseOnInterrupt);
        m_pasteboard.releaseGlobally();
    }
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
    : m_list(initialize()->libraryList())
{
}

QVariant textapply::runWithInput(const QVariant &input, vx::Error *error)
{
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
    return cleaned ? QString::fromUtf8(result) : text;
}

QByteArray textapply::cleanUtf8TextWithCleaner(
    const QByteArray &text, const QString &cleaner, vx::Error *error, bool *cleaned)
{
    if (cleaned)
        *cleaned = false;
    const QString type = QString::fromLatin1(vx::PasteboardTypeString);
    PrivatePasteboard pasteboard;
    vx::Error failure;
    vx::PasteboardItem item;
    item.setData(text, type);
    if (pasteboard->replaceContents({ item }, &failure) < 0) {
        pasteboardFailed(error, failure);
        return text;
    }
    item = {}; // the bytes are on the pasteboard now
    m_engine.serverCommand(CleanTextCommand, pasteboard->name(), cleaner, true, &failure);
    if (failure) {
        if (error)
            *error = failure;
        return text;
    }
    const QByteArray result = pasteboard->dataForType(type);
    if (result.isNull())
        return text;
    if (cleaned)
        *cleaned = true;
    return result;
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
    m_engine.serverCommand(CleanTextCommand, pasteboard->name(), cleaner, true, &failure);
    if (failure) {
        if (error)
            *error = failure;
        return text;
    }
    const QList<vx::AttributedString> cleaned
        = VXAttributedStringPasteboard::readObjects(*pasteboard);
    return cleaned.isEmpty() ? text : cleaned.first();
}
