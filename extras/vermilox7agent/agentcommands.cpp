#include "extras/vermilox7agent/agentcommands.h"

#include "clients/agent/vxagent.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/stringstable.h"

namespace
{

const QString StringType = QString::fromLatin1(vx::PasteboardTypeString);

vx::Pasteboard pasteboardNamed(const QString &name)
{
    return name.isEmpty() ? vx::Pasteboard::general() : vx::Pasteboard::named(name);
}

QStringList stringsOf(const vx::Pasteboard &pasteboard)
{
    QStringList strings;
    for (const vx::PasteboardItem &item : pasteboard.items()) {
        if (item.hasType(StringType))
            strings.append(item.stringForType(StringType));
    }
    return strings;
}

void cleanPasteboard(VXAgent &agent, const QString &pasteboardName, const QString &cleanerName)
{
    vx::Error error;
    agent.cleanPasteboardWithCleaner(pasteboardName, cleanerName, &error);
    if (error)
        vx::log("Cleaning with %@ failed: %@", cleanerName, error.localizedDescription());
}

} // namespace

QStringList agentPasteboardStrings(const QString &pasteboardName)
{
    return stringsOf(pasteboardNamed(pasteboardName));
}

void VXCmdCleanClipboard::perform(VXAgent &agent, const QString &cleanerName)
{
    cleanPasteboard(agent, QString::fromLatin1(vx::GeneralPasteboardName), cleanerName);
}

void VXCmdMakePlainPasteboard::perform(const QString &pasteboardName)
{
    vx::Pasteboard pasteboard = pasteboardNamed(pasteboardName);
    const QStringList strings = stringsOf(pasteboard);
    if (strings.isEmpty())
        return;
    pasteboard.clearContents();
    pasteboard.setString(strings.first(), StringType);
}

void VXCmdCleanPasteboard::perform(
    VXAgent &agent, const QString &pasteboardName, const QString &cleanerName)
{
    cleanPasteboard(agent, pasteboardName, cleanerName);
}

QString VXCmdCleanText::perform(VXAgent &agent, const QString &text, const QString &cleanerName)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    pasteboard.clearContents();
    pasteboard.setString(text, StringType);
    cleanPasteboard(agent, pasteboard.name(), cleanerName);
    const QStringList strings = stringsOf(pasteboard);
    // The pasteboard was only the way there and back.
    pasteboard.releaseGlobally();
    return strings.isEmpty() ? QString(QLatin1String("")) : strings.first();
}

bool VXCmdCleanFile::perform(
    VXAgent &agent, const QString &path, const QVariantMap &options, vx::Error *error)
{
    vx::Error failure;
    agent.cleanFileWithOptions(path, options, &failure);
    if (failure)
        vx::log("Cleaning the file %@ failed: %@", path, failure.localizedDescription());
    if (error)
        *error = failure;
    return !failure;
}

void VXCmdPickCleaner::perform(VXAgent &agent, const Picker &pick, bool asToken,
    const QString &startingGroup, Answer answer)
{
    pick(startingGroup, [&agent, asToken, answer = std::move(answer)](const QString &token) {
        answer(answerFor(agent, asToken, token));
    });
}

QString VXCmdPickCleaner::answerFor(VXAgent &agent, bool asToken, const QString &token)
{
    if (asToken || token == QLatin1String("#CANCEL"))
        return token;
    return agent.nameForToken(token);
}

QStringList VXCmdGroupNames::perform(VXAgent &agent, const QString &limitValue)
{
    if (limitValue == QLatin1String("built-in"))
        return agent.builtInGroupNames();
    if (limitValue == QLatin1String("user"))
        return agent.userGroupNames();
    return agent.builtInGroupNames() + agent.userGroupNames();
}

QStringList VXCmdGroupItems::perform(VXAgent &agent, const QString &groupName, bool asTokens)
{
    const QString group
        = groupName.isEmpty() ? vx::localized(QStringLiteral("Library")) : groupName;
    const QStringList tokens = agent.namedList(group);
    if (asTokens)
        return tokens;
    QStringList names;
    names.reserve(tokens.size());
    for (const QString &token : tokens)
        names.append(agent.nameForToken(token));
    return names;
}

QString VXCmdNameToToken::perform(VXAgent &agent, const QString &name)
{
    return agent.tokenForName(name);
}

QString VXCmdTokenToName::perform(VXAgent &agent, const QString &token)
{
    return agent.nameForToken(token);
}

QStringList VXCmdTextEncodingList::perform(VXAgent &agent)
{
    return agent.textEncodingList();
}

bool VXCmdIsValidTextEncoding::perform(VXAgent &agent, const QString &encodingName)
{
    return agent.isValidTextEncoding(encodingName);
}
