#pragma once

#include "extras/vermilox7agent/agentbusobject.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>

class VXAgent;

// The Services entries the main application writes all name the agent as their port. The
// requesting application puts the selection on a named pasteboard; the engine rewrites it
// there. The user data is the cleaner's token, or "#cleanText" to let the user pick one. A
// pasteboard that could not be cleaned is answered with AgentScripting::FailedError.
class VXAgentServices : public AgentBusObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillfen.vermilox7.agent.Services")

public:
    static inline const QString ObjectPath
        = QStringLiteral("/com/quillfen/vermilox7/agent/Services");
    static inline const QString PickUserData = QStringLiteral("#cleanText");

    VXAgentServices(
        VXAgent &agent, agentcmd::VXCmdPickCleaner::Picker pick, QObject *parent = nullptr);

    bool registerOn(QDBusConnection bus);

    QString lastCleanerClicked() const { return m_lastCleanerClicked; }

public Q_SLOTS:
    // A cancelled pick ends the request with the pasteboard untouched. With a pick the
    // request is answered once the user has picked and the pasteboard is cleaned.
    void CleanText(
        const QString &pasteboardName, const QString &userData, const QDBusMessage &message);
    void DoCleaner(const QString &pasteboardName, const QString &userData);
    // Nothing in the agent remembers a cleaner, so this only logs and forgets.
    void DoPaletteCleaner(const QString &pasteboardName, const QString &userData);

private:
    bool clean(const QString &pasteboardName, const QString &token, vx::Error *error);

    QString m_lastCleanerClicked;
};
