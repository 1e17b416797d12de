/*
 * Cleans text that another application hands over on a named pasteboard. cleanText settles the
 * cleaner first, from the request or by asking the user, and then has doCleaner check it and run
 * the scripting command on that pasteboard. The result stays there for the requesting application
 * to take back. For one mail application it is then also copied to the general pasteboard, as
 * RTFD, RTF or plain text.
 */
#include "src/engine/server/servicesprovider.h"

#include "model/attributedstringpasteboard.h"
#include "platform/core/attributedstring.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "src/engine/builtins/paragraphruleraction.h"
#include "src/engine/core/cleanerpicker.h"
#include "src/engine/server/enginefunctions.h"
#include "src/engine/server/scriptingcommands.h"

#include <optional>

namespace
{

const QString RtfdType = QString::fromLatin1(vx::PasteboardTypeRTFD);
const QString RtfType = QString::fromLatin1(vx::PasteboardTypeRTF);
const QString TextType = QString::fromLatin1(vx::PasteboardTypeString);

using VXAttributedStringPasteboard::hasAttachments;

// The rich text of the pasteboard, RTFD before RTF; nothing when neither reads.
std::optional<vx::AttributedString> richTextOf(const vx::Pasteboard &pasteboard)
{
    const QStringList types = pasteboard.types();
    vx::Error error;
    if (types.contains(RtfdType)) {
        if (auto document = vx::Rtfd::readFlat(pasteboard.dataForType(RtfdType), &error)) {
            markAsRichText(document->text);
            return document->text;
        }
        vx::log("The RTFD of the pasteboard %@ cannot be read: %@", pasteboard.name(), error);
    } else if (types.contains(RtfType)) {
        if (auto document = vx::RtfReader().read(pasteboard.dataForType(RtfType), &error)) {
            markAsRichText(document->text);
            return document->text;
        }
        vx::log("The RTF of the pasteboard %@ cannot be read: %@", pasteboard.name(), error);
    }
    // Also reached when the pasteboard offers neither type; copyToGeneralPasteboard() then tries
    // the plain string.
    return std::nullopt;
}

} // namespace

bool VermiloxService::cleanText(const QString &pasteboardName, const QString &userData,
    const QString &frontApplication, vx::Error *error)
{
    const std::optional<QString> token = cleanerFor(userData, error);
    if (!token)
        return false;
    // A cancelled pick ends here as a success, before the pasteboard is touched; any other token
    // gives doCleaner's outcome.
    return *token == CancelToken || doCleaner(pasteboardName, *token, frontApplication, error);
}

std::optional<QString> VermiloxService::cleanerFor(const QString &userData, vx::Error *error)
{
    // Passed on unchecked, even when empty: doCleaner() is where an unknown or missing cleaner is
    // refused.
    if (userData != PickCleanerUserData)
        return userData;
    std::unique_ptr<CleanerPicker> picker = CleanerPicker::create();
    if (!picker) {
        if (error)
            *error = vx::Error(QString::fromLatin1(ScriptingErrorDomain), ScriptingNoPicker,
                QStringLiteral("This application has no window to pick a cleaner in."));
        return std::nullopt;
    }
    const int result = picker->runModal();
    // Saved whatever the user chose, so a cancelled pick is remembered too.
    picker->savePickerInfo();
    return result == CleanerPicker::ChoseCleaner ? picker->selectedCleaner() : CancelToken;
}

bool VermiloxService::doCleaner(const QString &pasteboardName, const QString &token,
    const QString &frontApplication, vx::Error *error)
{
    // The general pasteboard is the scripting command's when no name is given, never the
    // Services entry's: the requesting application names the pasteboard it wrote.
    if (pasteboardName.isEmpty()) {
        if (error)
            *error = vx::Error(QString::fromLatin1(ScriptingErrorDomain),
                ScriptingNothingOnPasteboard, QStringLiteral("A pasteboard name is needed."));
        return false;
    }
    // The cleaner is checked first, so an unknown one is refused before the pasteboard is read.
    // The first check that fails ends the chain, and *error is the one it set.
    if (!ScriptingCheckCleaner(token, error)
        || !VXCmdCleanPasteboard::perform(pasteboardName, token, error))
        return false;
    if (frontApplication == MailApplication) {
        vx::log("Apple Mail 2.0+ detected.");
        // Has to follow the cleaning, which works in place: the named pasteboard now holds the
        // cleaned text. How the copy turns out does not change the result of the request.
        copyToGeneralPasteboard(pasteboardName);
    }
    return true;
}

void VermiloxService::copyToGeneralPasteboard(const QString &pasteboardName)
{
    const vx::Pasteboard source = vx::Pasteboard::named(pasteboardName);
    vx::Pasteboard general = vx::Pasteboard::general();
    if (const std::optional<vx::AttributedString> text = richTextOf(source)) {
        vx::PasteboardItem item;
        // Plain RTF has no place for attached files, so a text with attachments is written as flat
        // RTFD and any other as RTF.
        if (hasAttachments(*text))
            item.setData(vx::Rtfd::flatten(*text), RtfdType);
        else
            item.setData(vx::RtfWriter().write(*text), RtfType);
        // One item with one type replaces everything, so no older form of the text is left beside
        // the cleaned one.
        general.replaceContents({ item });
        return;
    }
    // With neither rich text nor a plain string to copy, the general pasteboard keeps what it
    // held.
    if (!source.types().contains(TextType))
        return;
    const QString text = source.stringForType(TextType);
    if (text.isNull())
        return;
    general.replaceWithString(text, TextType);
}
