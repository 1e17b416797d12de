/*
 * Turns calls on the session bus into calls of the agentcmd commands, and their results into
 * replies. A slot with arguments first lets refuseOversizedRequest turn the request away, and then
 * runs its command on the agent. Lookups return their value directly, while the cleaning commands
 * that finish at once report trouble through answerFailure. CleanText and PickCleaner finish
 * later: they delay the reply and send it from a callback, which therefore carries its own copies
 * of the message and the connection.
 */
#include "extras/vermilox7agent/agentscripting.h"

#include "platform/dbus/dbusvalues.h"
#include "platform/dbus/requestbudget.h"

#include <QUrl>

#include <memory>

AgentScripting::AgentScripting(
    VXAgent &agent, agentcmd::VXCmdPickCleaner::Picker pick, QObject *parent)
    : AgentBusObject(agent, std::move(pick), parent)
{
}

bool AgentScripting::registerOn(QDBusConnection bus)
{
    return registerAt(bus, ObjectPath);
}

// sendErrorReply answers the message being handled, so this must run before the slot returns. A
// direct call has no such message, and its failure is then dropped here without a word to the
// caller.
void AgentScripting::answerFailure(const QDBusContext &context, bool done, const vx::Error &error)
{
    if (!done && context.calledFromDBus())
        context.sendErrorReply(FailedError, error.localizedDescription());
}

void AgentScripting::CleanClipboard(const QString &cleanerName)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    vx::Error error;
    // `error` is bound by reference, so answerFailure sees what perform() wrote into it, whichever
    // argument is evaluated first.
    answerFailure(
        *this, agentcmd::VXCmdCleanClipboard::perform(m_agent, cleanerName, &error), error);
}

void AgentScripting::MakePlainPasteboard(const QString &pasteboardName)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    vx::Error error;
    answerFailure(
        *this, agentcmd::VXCmdMakePlainPasteboard::perform(pasteboardName, &error), error);
}

void AgentScripting::CleanPasteboard(const QString &pasteboardName, const QString &cleanerName)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    vx::Error error;
    answerFailure(*this,
        agentcmd::VXCmdCleanPasteboard::perform(m_agent, pasteboardName, cleanerName, &error),
        error);
}

QString AgentScripting::CleanText(const QString &text, const QString &cleanerName)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return {};
    // Over the bus the call is answered when the engine has cleaned the text, and the agent
    // serves other calls meanwhile; called directly, an answer that comes at once is returned.
    const bool overBus = calledFromDBus();
    // This has to come before the slot returns, or QtDBus would send the empty return value as the
    // answer.
    if (overBus)
        setDelayedReply(true);
    // Shared with the callback because it may run after this function has returned, when a plain
    // local would be gone.
    const auto direct = std::make_shared<std::optional<QString>>();
    // The connection and message are copied while the call is still being handled, as QDBusContext
    // offers them only until then.
    agentcmd::VXCmdCleanText::perform(m_agent, text, cleanerName, vx::dbus::AnswerBudget,
        [overBus, direct, bus = overBus ? connection() : QDBusConnection(QString()),
            call = overBus ? message() : QDBusMessage()](
            const std::optional<QString> &cleaned, const vx::Error &error) mutable {
            if (!overBus) {
                *direct = cleaned;
                return;
            }
            // An empty cleaned text is still a value and goes out as a normal reply. Neither text
            // nor error means the result was longer than AnswerBudget.
            if (cleaned)
                bus.send(call.createReply(*cleaned));
            else if (error)
                bus.send(call.createErrorReply(FailedError, error.localizedDescription()));
            else
                bus.send(vx::dbus::oversizedAnswerReply(call));
        });
    // Over the bus this value is ignored, the reply being delayed. A direct caller gets an empty
    // string when the cleaning failed or has not finished yet.
    return direct->value_or(QString());
}

void AgentScripting::CleanFile(const QString &file, const QVariantMap &options)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    // A script may name the file by URL or by path.
    const QUrl url(file);
    const QString path = url.isLocalFile() ? url.toLocalFile() : file;
    vx::Error error;
    answerFailure(*this,
        agentcmd::VXCmdCleanFile::perform(m_agent, path, vx::dbus::plainMap(options), &error),
        error);
}

QString AgentScripting::PickCleaner(bool asToken, const QString &startingGroup)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return {};
    // Called directly (not over the bus) there is nobody to answer.
    const bool overBus = calledFromDBus();
    const QDBusMessage message = overBus ? this->message() : QDBusMessage();
    // The user may take any time to choose, so the reply is left to the callback and the empty
    // string returned below never reaches a bus caller.
    if (overBus)
        setDelayedReply(true);
    QDBusConnection bus = m_bus;
    agentcmd::VXCmdPickCleaner::perform(m_agent, m_pick, asToken, startingGroup,
        [bus, message, overBus](const QString &answer) mutable {
            if (overBus)
                bus.send(message.createReply(answer));
        });
    return {};
}

QStringList AgentScripting::GroupNames(const QString &limitValue)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return {};
    return agentcmd::VXCmdGroupNames::perform(m_agent, limitValue);
}

QStringList AgentScripting::GroupItems(const QString &groupName, bool asTokens)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return {};
    return agentcmd::VXCmdGroupItems::perform(m_agent, groupName, asTokens);
}

QString AgentScripting::NameToToken(const QString &name)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return {};
    return agentcmd::VXCmdNameToToken::perform(m_agent, name);
}

QString AgentScripting::TokenToName(const QString &token)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return {};
    return agentcmd::VXCmdTokenToName::perform(m_agent, token);
}

QStringList AgentScripting::TextEncodingList()
{
    return agentcmd::VXCmdTextEncodingList::perform(m_agent);
}

bool AgentScripting::IsValidTextEncoding(const QString &encodingName)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return false;
    return agentcmd::VXCmdIsValidTextEncoding::perform(m_agent, encodingName);
}
