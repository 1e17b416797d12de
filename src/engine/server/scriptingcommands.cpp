/*
 * Carries out the scripting commands on top of the engine functions, the pasteboards, the file
 * cleaner, the picker and the group manager. Cleaner arguments are turned into tokens before the
 * engine gets them, and tokens back into names where a script asked for names. The pasteboard
 * commands first read the contents, so that an unreadable or empty pasteboard is reported as an
 * error and not as a finished cleaning. The text command can be held to a maximum length and then
 * gives either a complete result or nothing. The private cleaner name is the one piece of state
 * kept here between calls.
 */
#include "src/engine/server/scriptingcommands.h"

#include "model/cleaningrefusal.h"
#include "model/groupmanager.h"
#include "model/modeltext.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/stringstable.h"
#include "platform/core/textlengthlimit.h"
#include "src/engine/core/cleanerpicker.h"
#include "src/engine/files/filecleaner.h"
#include "src/engine/server/enginefunctions.h"
#include "src/engine/server/vermiloxengineserver.h"

namespace
{

vx::Pasteboard pasteboardNamed(const QString &name)
{
    return name.isEmpty() ? vx::Pasteboard::general() : vx::Pasteboard::named(name);
}

// The one place the name is stored. It is returned by reference, so that setName() writes what
// perform() reads, and it is null until a name is set.
QString &privateScriptCleanerName()
{
    static QString name;
    return name;
}

// A pasteboard holding nothing is one the caller misnamed (a named pasteboard exists only once
// written) or an empty clipboard: the command would do nothing and must not answer as if done.
bool nothingOnPasteboard(const QString &pasteboardName, vx::Error *error)
{
    if (error)
        *error = vx::Error(QString::fromLatin1(ScriptingErrorDomain), ScriptingNothingOnPasteboard,
            CleaningRefusal::nothingOnPasteboard(pasteboardName));
    // Always false, so that a command can return this call's result as its own failure.
    return false;
}

} // namespace

QString ScriptingPasteboardName(const QString &name)
{
    // The counterpart of pasteboardNamed() for functions that take a pasteboard's name and not the
    // pasteboard itself.
    return name.isEmpty() ? QString::fromLatin1(vx::GeneralPasteboardName) : name;
}

bool ScriptingCheckCleaner(const QString &cleanerName, vx::Error *error)
{
    // No cleaner would run nothing, and answer as if it had.
    if (cleanerName.isEmpty()) {
        if (error)
            *error = vx::Error(QString::fromLatin1(ScriptingErrorDomain), ScriptingNoCleaner,
                CleaningRefusal::noCleaner());
        return false;
    }
    if (EngineKnowsCleaner(cleanerName))
        return true;
    if (error)
        *error = vx::Error(QString::fromLatin1(ScriptingErrorDomain), ScriptingUnknownCleaner,
            CleaningRefusal::unknownCleaner(cleanerName));
    return false;
}

bool VXCmdCleanClipboard::perform(const QString &cleanerName, vx::Error *error)
{
    return VXCmdCleanPasteboard::perform(QString(), cleanerName, error);
}

bool VXCmdCleanPasteboard::perform(
    const QString &pasteboardName, const QString &cleanerName, vx::Error *error)
{
    // Read only to tell an unreadable pasteboard from an empty one: the contents are not handed
    // on, and the cleaning below gets just the name.
    const std::optional<vx::PasteboardContents> contents
        = pasteboardNamed(pasteboardName).contents(error);
    if (!contents)
        return false;
    if (contents->items.isEmpty())
        return nothingOnPasteboard(pasteboardName, error);
    return CleanNamedPasteboard(ScriptingPasteboardName(pasteboardName),
        EngineTokenFromName(cleanerName), QVariantMap(), error);
}

bool VXCmdMakePlainPasteboard::perform(const QString &pasteboardName, vx::Error *error)
{
    vx::Pasteboard pasteboard = pasteboardNamed(pasteboardName);
    const QString type = QString::fromLatin1(vx::PasteboardTypeString);
    const std::optional<vx::PasteboardContents> contents = pasteboard.contents(error);
    if (!contents)
        return false;
    if (contents->items.isEmpty())
        return nothingOnPasteboard(pasteboardName, error);
    QString text;
    // The first item that offers a plain string decides; later items are not looked at.
    for (const vx::PasteboardItem &item : contents->items) {
        if (item.hasType(type)) {
            text = item.stringForType(type);
            break;
        }
    }
    // Without a plain string there is nothing to reduce to, so the pasteboard keeps its styled
    // forms and the command still succeeds. An empty string is not null and does replace the
    // contents.
    if (text.isNull())
        return true;
    // One change: a crash cannot leave the type declared without its data.
    return pasteboard.replaceWithString(text, type, error) >= 0;
}

QString VXCmdCleanText::perform(const QString &text, const QString &cleanerName)
{
    return ApplyCleanerToString(text, EngineTokenFromName(cleanerName));
}

std::optional<QString> VXCmdCleanText::performWithin(
    QString text, const QString &cleanerName, qsizetype maxLength)
{
    // Looked up by its token, so that the usage statistics count the cleaner under its token
    // however the script named it.
    return performWithin(
        std::move(text), ResolveEngineCleaner(EngineTokenFromName(cleanerName)), maxLength);
}

std::optional<QString> VXCmdCleanText::performWithin(
    QString text, const EngineCleaner &cleaner, qsizetype maxLength)
{
    // Answered without running the cleaner, as an empty string and not a null one.
    if (text.isNull())
        return QStringLiteral("");
    vx::AttributedString attributed(text);
    // Gives up this function's hold on the characters. QString data is shared until written to, so
    // a second holder would force a full copy at the first edit.
    text = QString();
    // Declared outside the try block so that it covers the whole cleaning and can still be asked
    // afterwards whether it was exceeded.
    vx::TextLengthLimit limit(maxLength);
    try {
        ApplyCleanerToText(cleaner, attributed);
    } catch (const vx::TextLengthLimitExceeded &) {
        return std::nullopt;
    }
    // A step that swallowed the refusal cannot make the rest count as a cleaning.
    if (limit.exceeded() || attributed.length() > maxLength)
        return std::nullopt;
    // A result of exactly maxLength is accepted: with a maximum of 4, four code units come back
    // and five give nothing.
    return attributed.string();
}

bool IsLocalFileUrl(const QUrl &url)
{
    // "file://host/path" names a file on another machine; read as a local path it would
    // clean the local file that happens to have that path.
    const QString host = url.host();
    return url.isLocalFile()
        && (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0);
}

QString LocalPathOfFileUrl(const QUrl &url)
{
    if (!IsLocalFileUrl(url))
        return {};
    // With a host, toLocalFile() would give a network-style path such as "//localhost/tmp/a".
    // Taking the path part gives "/tmp/a", and full decoding turns "%20" into a space, as
    // toLocalFile() does.
    return url.host().isEmpty() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
}

bool VXCmdCleanFile::perform(const QUrl &file, const QVariantMap &options, vx::Error *error)
{
    const QString path = LocalPathOfFileUrl(file);
    // This failure leaves *error untouched, unlike a failure of the cleaning itself.
    if (path.isEmpty())
        return false;
    // A cleaner of its own: requests of several scripts clean files side by side.
    FileCleaner cleaner;
    cleaner.cleanSingleFileWithOptions(path, options);
    // The recorded failures decide the outcome: one line is enough to make the command fail, and
    // all of them go into the error, one per row.
    if (cleaner.failures().isEmpty())
        return true;
    if (error)
        *error = vx::Error(QString::fromLatin1(ScriptingErrorDomain), ScriptingFileNotCleaned,
            cleaner.failures().join(QLatin1Char('\n')));
    return false;
}

std::optional<QString> VXCmdPickCleaner::perform(
    bool asToken, const QString &startingGroup, vx::Error *error)
{
    std::unique_ptr<CleanerPicker> picker = CleanerPicker::create();
    if (!picker) {
        if (error)
            *error = vx::Error(QString::fromLatin1(ScriptingErrorDomain), ScriptingNoPicker,
                QStringLiteral("This application has no window to pick a cleaner in."));
        return std::nullopt;
    }
    picker->restorePickerInfo();
    // After the restore, so that a group the script names wins over the remembered one.
    if (!startingGroup.isEmpty())
        picker->setSelectedListName(startingGroup);
    const int result = picker->runModal();
    // Runs after a cancelled pick as well, before the result is looked at.
    picker->savePickerInfo();
    const QString token
        = result == CleanerPicker::ChoseCleaner ? picker->selectedCleaner() : CancelToken;
    // CancelToken goes back as it is even when a name was asked for: it stands for no cleaner, so
    // it must not be looked up as one.
    if (asToken || token == CancelToken)
        return token;
    return EngineNameFromToken(token);
}

QStringList VXCmdGroupNames::perform(const QString &limitValue)
{
    // Only the argument is lower-cased, so the localized words it is compared with have to be in
    // lower case to match.
    const QString limit = limitValue.toLower();
    const GroupManager &groups = GroupManager::sharedManager();
    if (limit == vx::localized(QStringLiteral("built-in")))
        return groups.builtinGroupNames();
    if (limit == vx::localized(QStringLiteral("user")))
        return groups.userCreatedGroupNames();
    return groups.allGroupNames();
}

QStringList VXCmdGroupItems::perform(const QString &groupName, bool asTokens)
{
    const GroupManager &groups = GroupManager::sharedManager();
    const QString library = VXModelText::localized("Library");
    const QString name = groupName.isEmpty() ? library : groupName;
    // The group is tested for first, so that an unknown name falls back to the library while an
    // existing group without cleaners still gives its own empty list.
    const QStringList tokens
        = groups.namedGroup(name) ? groups.namedList(name) : groups.namedList(library);
    if (asTokens)
        return tokens;
    QStringList names;
    names.reserve(tokens.size());
    for (const QString &token : tokens)
        names.append(EngineNameFromToken(token));
    return names;
}

QString VXCmdNameToToken::perform(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("") : EngineTokenFromName(name);
}

QString VXCmdTokenToName::perform(const QString &token)
{
    return token.isEmpty() ? QStringLiteral("") : EngineNameFromToken(token);
}

QStringList VXCmdTextEncodingList::perform()
{
    QStringList names;
    for (const QVariant &name : VermiloxEngineServer::shared().textEncodingList())
        names.append(name.toString());
    return names;
}

bool VXCmdIsValidTextEncoding::perform(const QString &encodingName)
{
    // A null name is turned down before the list is built; the comparison is with the names the
    // list command gives.
    return !encodingName.isNull() && VXCmdTextEncodingList::perform().contains(encodingName);
}

QString VXPrivateSACleanerName::perform()
{
    // Turns the null of a name never set into an empty string.
    return privateScriptCleanerName().isNull() ? QStringLiteral("") : privateScriptCleanerName();
}

void VXPrivateSACleanerName::setName(const QString &name)
{
    // An empty string that is not null does replace the stored name, and so clears it.
    if (!name.isNull())
        privateScriptCleanerName() = name;
}

bool VXPrivateCleanClipboardWithPrivateSACleaner::perform(
    const QString &pasteboardName, vx::Error *error)
{
    // The stored name is read at each call, so the latest setName() decides.
    return VXCmdCleanPasteboard::perform(pasteboardName, VXPrivateSACleanerName::perform(), error);
}
