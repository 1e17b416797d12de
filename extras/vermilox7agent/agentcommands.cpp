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

QStringList stringsOf(const vx::Pasteboard &pasteboard, vx::Error *error = nullptr)
{
    QStringList strings;
    for (const vx::PasteboardItem &item : pasteboard.items(error)) {
        if (item.hasType(StringType))
            strings.append(item.stringForType(StringType));
    }
    return strings;
}

// Hands a failure to the caller; false when there was one.
bool passOn(const vx::Error &failure, vx::Error *error)
{
    if (error)
        *error = failure;
    return !failure;
}

bool cleanPasteboard(
    VXAgent &agent, const QString &pasteboardName, const QString &cleanerName, vx::Error *error)
{
    vx::Error failure;
    agent.cleanPasteboardWithCleaner(pasteboardName, cleanerName, &failure);
    if (failure)
        vx::log("Cleaning with %@ failed: %@", cleanerName, failure.localizedDescription());
    return passOn(failure, error);
}

} // namespace

QStringList agentPasteboardStrings(const QString &pasteboardName)
{
    return stringsOf(pasteboardNamed(pasteboardName));
}

bool VXCmdCleanClipboard::perform(VXAgent &agent, const QString &cleanerName, vx::Error *error)
{
    return cleanPasteboard(
        agent, QString::fromLatin1(vx::GeneralPasteboardName), cleanerName, error);
}

bool VXCmdMakePlainPasteboard::perform(const QString &pasteboardName, vx::Error *error)
{
    vx::Pasteboard pasteboard = pasteboardNamed(pasteboardName);
    vx::Error failure;
    const QStringList strings = stringsOf(pasteboard, &failure);
    // One change: a failed write leaves the styled forms rather than an empty pasteboard.
    if (!failure && !strings.isEmpty())
        pasteboard.replaceWithString(strings.first(), StringType, &failure);
    if (failure)
        vx::log("Making the pasteboard %@ plain failed: %@", pasteboard.name(),
            failure.localizedDescription());
    return passOn(failure, error);
}

bool VXCmdCleanPasteboard::perform(
    VXAgent &agent, const QString &pasteboardName, const QString &cleanerName, vx::Error *error)
{
    return cleanPasteboard(agent, pasteboardName, cleanerName, error);
}

std::optional<QString> VXCmdCleanText::perform(
    VXAgent &agent, const QString &text, const QString &cleanerName, vx::Error *error)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    vx::Error failure;
    QStringList strings;
    if (pasteboard.replaceWithString(text, StringType, &failure) >= 0
        && cleanPasteboard(agent, pasteboard.name(), cleanerName, &failure))
        strings = stringsOf(pasteboard, &failure);
    // The pasteboard was only the way there and back.
    pasteboard.releaseGlobally();
    if (!passOn(failure, error))
        return std::nullopt;
    return strings.isEmpty() ? QString(QLatin1String("")) : strings.first();
}

bool VXCmdCleanFile::perform(
    VXAgent &agent, const QString &path, const QVariantMap &options, vx::Error *error)
{
    vx::Error failure;
    agent.cleanFileWithOptions(path, options, &failure);
    if (failure)
        vx::log("Cleaning the file %@ failed: %@", path, failure.localizedDescription());
    return passOn(failure, error);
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
