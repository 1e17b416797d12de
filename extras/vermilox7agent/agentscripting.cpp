#include "extras/vermilox7agent/agentscripting.h"

#include "platform/dbus/dbusvalues.h"

#include <QUrl>

AgentScripting::AgentScripting(VXAgent &agent, VXCmdPickCleaner::Picker pick, QObject *parent)
    : QObject(parent)
    , m_agent(agent)
    , m_pick(std::move(pick))
{
}

bool AgentScripting::registerOn(QDBusConnection bus)
{
    m_bus = bus;
    return bus.registerObject(ObjectPath, this, QDBusConnection::ExportAllSlots);
}

void AgentScripting::CleanClipboard(const QString &cleanerName)
{
    VXCmdCleanClipboard::perform(m_agent, cleanerName);
}

void AgentScripting::MakePlainPasteboard(const QString &pasteboardName)
{
    VXCmdMakePlainPasteboard::perform(pasteboardName);
}

void AgentScripting::CleanPasteboard(const QString &pasteboardName, const QString &cleanerName)
{
    VXCmdCleanPasteboard::perform(m_agent, pasteboardName, cleanerName);
}

QString AgentScripting::CleanText(const QString &text, const QString &cleanerName)
{
    return VXCmdCleanText::perform(m_agent, text, cleanerName);
}

void AgentScripting::CleanFile(const QString &file, const QVariantMap &options)
{
    // A script may name the file by URL or by path.
    const QUrl url(file);
    const QString path = url.isLocalFile() ? url.toLocalFile() : file;
    vx::Error error;
    if (!VXCmdCleanFile::perform(m_agent, path, vx::dbus::plainMap(options), &error)
        && calledFromDBus())
        sendErrorReply(QStringLiteral("com.quillfen.vermilox7.Error.Failed"),
            error.localizedDescription());
}

QString AgentScripting::PickCleaner(
    bool asToken, const QString &startingGroup, const QDBusMessage &message)
{
    // Called directly (not over the bus) there is nobody to answer.
    const bool overBus = message.type() == QDBusMessage::MethodCallMessage;
    if (overBus)
        message.setDelayedReply(true);
    QDBusConnection bus = m_bus;
    VXCmdPickCleaner::perform(m_agent, m_pick, asToken, startingGroup,
        [bus, message, overBus](const QString &answer) mutable {
            if (overBus)
                bus.send(message.createReply(answer));
        });
    return {};
}

QStringList AgentScripting::GroupNames(const QString &limitValue)
{
    return VXCmdGroupNames::perform(m_agent, limitValue);
}

QStringList AgentScripting::GroupItems(const QString &groupName, bool asTokens)
{
    return VXCmdGroupItems::perform(m_agent, groupName, asTokens);
}

QString AgentScripting::NameToToken(const QString &name)
{
    return VXCmdNameToToken::perform(m_agent, name);
}

QString AgentScripting::TokenToName(const QString &token)
{
    return VXCmdTokenToName::perform(m_agent, token);
}

QStringList AgentScripting::TextEncodingList()
{
    return VXCmdTextEncodingList::perform(m_agent);
}

bool AgentScripting::IsValidTextEncoding(const QString &encodingName)
{
    return VXCmdIsValidTextEncoding::perform(m_agent, encodingName);
}
