// The four cleaners the agent performs without the engine.

#include "clients/agent/vxagent.h"

#include "model/attributedstringpasteboard.h"
#include "platform/core/pasteboard.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <vector>

namespace
{

vx::Pasteboard pasteboardNamed(const QString &name)
{
    return name == QLatin1String(vx::GeneralPasteboardName) ? vx::Pasteboard::general()
                                                            : vx::Pasteboard::named(name);
}

// Root-locale case mapping, so the result does not depend on the user's language.
QString convertedCase(const QString &text, const QString &action)
{
    icu::UnicodeString converted(
        reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    if (action == VXAgent::UppercaseAction)
        converted.toUpper(icu::Locale::getRoot());
    else if (action == VXAgent::LowercaseAction)
        converted.toLower(icu::Locale::getRoot());
    else if (action == VXAgent::CapitalizeAction)
        converted.toTitle(nullptr, icu::Locale::getRoot()); // word starts up, the rest down
    else
        return text;
    return QString(reinterpret_cast<const QChar *>(converted.getBuffer()), converted.length());
}

} // namespace

bool VXAgent::processPasteboardWithInternalAction(
    const QString &pasteboardName, const QString &action, vx::Error *error)
{
    vx::Pasteboard pasteboard = pasteboardNamed(pasteboardName);
    vx::Error readError;
    const QList<vx::AttributedString> texts
        = VXAttributedStringPasteboard::readObjects(pasteboard, &readError);
    if (readError) {
        if (error)
            *error = readError;
        return false;
    }
    if (texts.isEmpty())
        return true;
    // Every item is converted and all go back in their order: writing each one over the
    // previous would leave only the last.
    QList<vx::AttributedString> converted;
    converted.reserve(texts.size());
    for (const vx::AttributedString &text : texts)
        converted.append(processAttributedStringWithInternalAction(text, action));
    return VXAttributedStringPasteboard::replaceObjects(pasteboard, converted, error);
}

vx::AttributedString VXAgent::processAttributedStringWithInternalAction(
    const vx::AttributedString &text, const QString &action)
{
    vx::AttributedString result;
    if (action == PlainTextAction)
        result = vx::AttributedString(text.string());
    else if (action == UppercaseAction || action == LowercaseAction || action == CapitalizeAction)
        result = convertedCaseAttributedStringWithInternalAction(text, action);
    else
        result = text;
    result.fixAttributes({ 0, result.length() });
    return result;
}

vx::AttributedString VXAgent::convertedCaseAttributedStringWithInternalAction(
    const vx::AttributedString &text, const QString &action)
{
    // One edit per run, applied in one pass: each run's new text takes the attributes of its
    // first character, which are the run's.
    std::vector<vx::TextReplacement> edits;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &, vx::Range run, bool *) {
            edits.push_back(
                { run, convertedCase(text.string().mid(run.location, run.length), action) });
        });
    vx::AttributedString result = text;
    result.replaceRanges(edits);
    return result;
}
