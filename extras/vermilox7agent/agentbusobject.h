#pragma once

#include "extras/vermilox7agent/agentcommands.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

class VXAgent;

// What the agent's objects on the session bus share: the agent whose engine carries out their
// requests, how the user is asked to pick a cleaner, and the bus they answer on once exported.
class AgentBusObject : public QObject, protected QDBusContext
{
    Q_OBJECT

protected:
    AgentBusObject(VXAgent &agent, agentcmd::VXCmdPickCleaner::Picker pick, QObject *parent);

    // Exports the object's slots at `path` on `bus`, the bus it then answers on; false when the
    // path is taken.
    bool registerAt(QDBusConnection bus, const QString &path);

    VXAgent &m_agent;
    agentcmd::VXCmdPickCleaner::Picker m_pick;
    QDBusConnection m_bus { QString() };
};
