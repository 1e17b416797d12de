#include "src/engine/server/scriptingcommands.h"

#include "model/groupmanager.h"
#include "model/modeltext.h"
#include "platform/core/pasteboard.h"
#include "platform/core/stringstable.h"
#include "src/engine/core/cleanerpicker.h"
#include "src/engine/server/enginefunctions.h"
#include "src/engine/files/filecleaner.h"
#include "src/engine/server/vermiloxengineserver.h"

namespace
{

vx::Pasteboard pasteboardNamed(const QString &name)
{
    return name.isEmpty() ? vx::Pasteboard::general() : vx::Pasteboard::named(name);
}

QString &privateScriptCleanerName()
{
    static QString name;
    return name;
}

} // namespace

QString ScriptingPasteboardName(const QString &name)
{
    return name.isEmpty() ? QString::fromLatin1(vx::GeneralPasteboardName) : name;
}

void VXCmdCleanClipboard::perform(const QString &cleanerName)
{
    VXCmdCleanPasteboard::perform(QString(), cleanerName);
}

void VXCmdCleanPasteboard::perform(const QString &pasteboardName, const QString &cleanerName)
{
    CleanNamedPasteboard(ScriptingPasteboardName(pasteboardName), EngineTokenFromName(cleanerName));
}

void VXCmdMakePlainPasteboard::perform(const QString &pasteboardName)
{
    vx::Pasteboard pasteboard = pasteboardNamed(pasteboardName);
    const QString type = QString::fromLatin1(vx::PasteboardTypeString);
    if (!pasteboard.types().contains(type))
        return;
    const QString text = pasteboard.stringForType(type);
    if (text.isNull())
        return;
    pasteboard.declareTypes({ type });
    pasteboard.setString(text, type);
}

QString VXCmdCleanText::perform(const QString &text, const QString &cleanerName)
{
    return ApplyCleanerToString(text, EngineTokenFromName(cleanerName));
}

bool VXCmdCleanFile::perform(const QUrl &file, const QVariantMap &options)
{
    if (!file.isLocalFile() || file.toLocalFile().isEmpty())
        return false;
    FileCleaner::shared().cleanSingleFileWithOptions(file.toLocalFile(), options);
    return true;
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
    if (!startingGroup.isEmpty())
        picker->setSelectedListName(startingGroup);
    const int result = picker->runModal();
    picker->savePickerInfo();
    const QString token
        = result == CleanerPicker::ChoseCleaner ? picker->selectedCleaner() : CancelToken;
    if (asToken || token == CancelToken)
        return token;
    return EngineNameFromToken(token);
}

QStringList VXCmdGroupNames::perform(const QString &limitValue)
{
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
    return !encodingName.isNull() && VXCmdTextEncodingList::perform().contains(encodingName);
}

QString VXPrivateSACleanerName::perform()
{
    return privateScriptCleanerName().isNull() ? QStringLiteral("") : privateScriptCleanerName();
}

void VXPrivateSACleanerName::setName(const QString &name)
{
    if (!name.isNull())
        privateScriptCleanerName() = name;
}

void VXPrivateCleanClipboardWithPrivateSACleaner::perform(const QString &pasteboardName)
{
    VXCmdCleanPasteboard::perform(pasteboardName, VXPrivateSACleanerName::perform());
}
