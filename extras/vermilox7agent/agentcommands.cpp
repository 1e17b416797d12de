#include "extras/vermilox7agent/agentcommands.h"

#include "clients/agent/enginecommandclient.h"
#include "clients/agent/vxagent.h"
#include "model/cleaningrefusal.h"
#include "platform/core/attributedstring.h"
#include "platform/core/contenttypes.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/stringstable.h"

#include <QFileInfo>

#include <memory>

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

// A request that would do nothing, refused with the reason (and logged).
bool refuse(const QString &reason, vx::Error *error)
{
    vx::log("%@", reason);
    return passOn(vx::Error(AgentCommandsErrorDomain, AgentNothingToDo, reason), error);
}

bool isLocalAction(const QString &cleanerName)
{
    return cleanerName == VXAgent::PlainTextAction || cleanerName == VXAgent::UppercaseAction
        || cleanerName == VXAgent::LowercaseAction || cleanerName == VXAgent::CapitalizeAction;
}

// Only a cleaner the agent or the engine has: the engine would leave the text as it is for any
// other name, and the caller would take that for a cleaning.
bool checkCleaner(VXAgent &agent, const QString &cleanerName, vx::Error *error)
{
    if (cleanerName.isEmpty())
        return refuse(CleaningRefusal::noCleaner(), error);
    if (cleanerName.startsWith(VXAgent::InternalActionPrefix)) {
        if (isLocalAction(cleanerName))
            return true;
    } else {
        // The engine takes tokens and the names of its list; the agent's copy of the list may
        // be older than the engine just started, so it is read again before a name is refused.
        QStringList asked;
        for (int reading = 0; reading < 2; ++reading) {
            if (reading == 1)
                agent.reloadData();
            for (const QString &token : { cleanerName, agent.tokenForName(cleanerName) }) {
                if (asked.contains(token))
                    continue;
                asked.append(token);
                vx::Error failure;
                const QVariant known = agent.serverCommand(
                    EngineCommand::KnowsCleanerToken, token, QVariant(), true, &failure);
                if (failure)
                    return passOn(failure, error);
                // An engine that does not answer the question decides when it cleans.
                if (!known.isValid() || known.toBool())
                    return true;
            }
        }
    }
    return refuse(CleaningRefusal::unknownCleaner(cleanerName), error);
}

// A pasteboard that holds nothing is one the caller misnamed (a named pasteboard exists only
// once written) or an empty clipboard.
bool checkHoldsSomething(const vx::Pasteboard &pasteboard, vx::Error *error)
{
    vx::Error failure;
    const QList<vx::PasteboardItem> items = pasteboard.items(&failure);
    if (failure)
        return passOn(failure, error);
    if (!items.isEmpty())
        return true;
    return refuse(CleaningRefusal::nothingOnPasteboard(pasteboard.name()), error);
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

bool agentcmd::VXCmdCleanClipboard::perform(
    VXAgent &agent, const QString &cleanerName, vx::Error *error)
{
    if (!checkCleaner(agent, cleanerName, error)
        || !checkHoldsSomething(vx::Pasteboard::general(), error))
        return false;
    return cleanPasteboard(
        agent, QString::fromLatin1(vx::GeneralPasteboardName), cleanerName, error);
}

bool agentcmd::VXCmdMakePlainPasteboard::perform(const QString &pasteboardName, vx::Error *error)
{
    vx::Pasteboard pasteboard = pasteboardNamed(pasteboardName);
    if (!checkHoldsSomething(pasteboard, error))
        return false;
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

bool agentcmd::VXCmdCleanPasteboard::perform(
    VXAgent &agent, const QString &pasteboardName, const QString &cleanerName, vx::Error *error)
{
    if (pasteboardName.isEmpty())
        return refuse(QStringLiteral("A pasteboard name is needed (CleanClipboard cleans the "
                                     "clipboard)."),
            error);
    if (!checkCleaner(agent, cleanerName, error)
        || !checkHoldsSomething(vx::Pasteboard::named(pasteboardName), error))
        return false;
    return cleanPasteboard(agent, pasteboardName, cleanerName, error);
}

namespace
{

// CleanText by way of a pasteboard of its own, for an engine that takes text no other way.
std::optional<QString> cleanTextOnPasteboard(
    VXAgent &agent, const QString &text, const QString &cleanerName, vx::Error *error)
{
    if (!checkCleaner(agent, cleanerName, error))
        return std::nullopt;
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

// The engine's cleaning of the text, asked with each token the name may stand for in turn:
// the token the agent's list gives it, then the name as it is given, then, the list read again
// (it may be older than the engine), the token it gives then.
struct EngineTextCleaning : std::enable_shared_from_this<EngineTextCleaning> {
    VXAgent &agent;
    QString text;
    QString cleanerName;
    qsizetype maxLength;
    agentcmd::VXCmdCleanText::Answer answer;
    QStringList asked;
    bool reloaded = false;

    EngineTextCleaning(VXAgent &agent, QString text, QString cleanerName, qsizetype maxLength,
        agentcmd::VXCmdCleanText::Answer answer)
        : agent(agent)
        , text(std::move(text))
        , cleanerName(std::move(cleanerName))
        , maxLength(maxLength)
        , answer(std::move(answer))
    {
    }

    void askNext()
    {
        QString token;
        for (const QString &candidate : { agent.tokenForName(cleanerName), cleanerName }) {
            if (!asked.contains(candidate)) {
                token = candidate;
                break;
            }
        }
        if (token.isNull() && !reloaded) {
            reloaded = true;
            agent.reloadData();
            if (!asked.contains(agent.tokenForName(cleanerName)))
                token = agent.tokenForName(cleanerName);
        }
        if (token.isNull()) {
            vx::Error error;
            refuse(CleaningRefusal::unknownCleaner(cleanerName), &error);
            answer(std::nullopt, error);
            return;
        }
        asked.append(token);
        agent.cleanTextLater(text, token, maxLength,
            [self = shared_from_this()](
                const VXAgent::TextCleaning &cleaning) { self->answered(cleaning); });
    }

    void answered(const VXAgent::TextCleaning &cleaning)
    {
        if (cleaning.cleanerUnknown) {
            askNext();
            return;
        }
        if (cleaning.notTaken) {
            vx::Error error;
            const std::optional<QString> cleaned
                = cleanTextOnPasteboard(agent, text, cleanerName, &error);
            answer(cleaned && cleaned->size() > maxLength ? std::nullopt : cleaned, error);
            return;
        }
        if (cleaning.error)
            vx::log(
                "Cleaning with %@ failed: %@", cleanerName, cleaning.error.localizedDescription());
        answer(cleaning.text, cleaning.error);
    }
};

} // namespace

void agentcmd::VXCmdCleanText::perform(VXAgent &agent, const QString &text,
    const QString &cleanerName, qsizetype maxLength, Answer answer)
{
    vx::Error error;
    if (cleanerName.isEmpty() || cleanerName.startsWith(VXAgent::InternalActionPrefix)) {
        if (!isLocalAction(cleanerName) && !checkCleaner(agent, cleanerName, &error)) {
            answer(std::nullopt, error);
            return;
        }
        // What the engine would do with the text alone on a pasteboard, done here.
        const QString cleaned = VXAgent::processAttributedStringWithInternalAction(
            vx::AttributedString(text), cleanerName)
                                    .string();
        answer(cleaned.size() > maxLength ? std::nullopt : std::optional<QString>(cleaned), {});
        return;
    }
    std::make_shared<EngineTextCleaning>(agent, text, cleanerName, maxLength, std::move(answer))
        ->askNext();
}

namespace
{

// The engine cleans one file of text, RTF or RTFD (a package, so a folder on disk), or of an
// extension the options list; anything else it would skip and answer as done. A folder it would
// sweep: this command cleans the one file it names.
bool checkCleansFile(const QString &path, const QVariantMap &options, vx::Error *error)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute())
        return refuse(
            QStringLiteral("Not an absolute path or a file URL: \"%1\"").arg(vx::logExcerpt(path)),
            error);
    if (!info.exists())
        return refuse(QStringLiteral("No such file: \"%1\"").arg(path), error);
    // A pipe, a device or a socket is never opened: reading one may wait for ever.
    if (!info.isFile() && !info.isDir())
        return refuse(QStringLiteral("\"%1\" is not a regular file: only regular files and RTFD "
                                     "packages are cleaned.")
                          .arg(path),
            error);
    const QString type = vx::ContentTypes::typeForFile(path);
    for (const char *cleaned :
        { vx::ContentTypes::Text, vx::ContentTypes::Rtf, vx::ContentTypes::Rtfd })
        if (vx::ContentTypes::conformsTo(type, QLatin1String(cleaned)))
            return true;
    const QString extension = info.suffix().toLower();
    if (!info.isDir() && !extension.isEmpty()) {
        for (const QVariant &listed : options.value(QStringLiteral("extensions")).toList())
            if (listed.toString().toLower() == extension)
                return true;
    }
    return refuse(QStringLiteral("\"%1\" (%2) is not a text, RTF or RTFD file: there is nothing "
                                 "to clean.")
                      .arg(path, type),
        error);
}

} // namespace

bool agentcmd::VXCmdCleanFile::perform(
    VXAgent &agent, const QString &path, const QVariantMap &options, vx::Error *error)
{
    const QVariant cleaner = options.value(QStringLiteral("cleanerName"));
    if (cleaner.isValid() && cleaner.typeId() != QMetaType::QString)
        return refuse(
            QStringLiteral("The option cleanerName must be a string: a cleaner's name or token."),
            error);
    if (!checkCleaner(agent, cleaner.toString(), error) || !checkCleansFile(path, options, error))
        return false;
    vx::Error failure;
    agent.cleanFileWithOptions(path, options, &failure);
    if (failure)
        vx::log("Cleaning the file %@ failed: %@", path, failure.localizedDescription());
    return passOn(failure, error);
}

void agentcmd::VXCmdPickCleaner::perform(
    VXAgent &agent, const Picker &pick, bool asToken, const QString &startingGroup, Answer answer)
{
    pick(startingGroup, [&agent, asToken, answer = std::move(answer)](const QString &token) {
        answer(answerFor(agent, asToken, token));
    });
}

QString agentcmd::VXCmdPickCleaner::answerFor(VXAgent &agent, bool asToken, const QString &token)
{
    if (asToken || token == QLatin1String("#CANCEL"))
        return token;
    return agent.nameForToken(token);
}

QStringList agentcmd::VXCmdGroupNames::perform(VXAgent &agent, const QString &limitValue)
{
    if (limitValue == QLatin1String("built-in"))
        return agent.builtInGroupNames();
    if (limitValue == QLatin1String("user"))
        return agent.userGroupNames();
    return agent.builtInGroupNames() + agent.userGroupNames();
}

QStringList agentcmd::VXCmdGroupItems::perform(
    VXAgent &agent, const QString &groupName, bool asTokens)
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

QString agentcmd::VXCmdNameToToken::perform(VXAgent &agent, const QString &name)
{
    return agent.tokenForName(name);
}

QString agentcmd::VXCmdTokenToName::perform(VXAgent &agent, const QString &token)
{
    return agent.nameForToken(token);
}

QStringList agentcmd::VXCmdTextEncodingList::perform(VXAgent &agent)
{
    return agent.textEncodingList();
}

bool agentcmd::VXCmdIsValidTextEncoding::perform(VXAgent &agent, const QString &encodingName)
{
    return agent.isValidTextEncoding(encodingName);
}
