#pragma once

#include "extras/vermilox7agent/agentbusobject.h"
#include "platform/dbus/scriptingcommands.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class VXAgent;

// The agent's scripting commands on the session bus, so any shell can script it with gdbus.
class AgentScripting : public AgentBusObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillfen.vermilox7.agent.Scripting")

public:
    static inline const QString ObjectPath
        = QStringLiteral("/com/quillfen/vermilox7/agent/Scripting");
    // The error a cleaning command answers when it failed: the engine was not reached, or the
    // pasteboard or file could not be read, cleaned or written.
    static inline const QString FailedError = QStringLiteral("com.quillfen.vermilox7.Error.Failed");

    AgentScripting(
        VXAgent &agent, agentcmd::VXCmdPickCleaner::Picker pick, QObject *parent = nullptr);

    // Exports the commands; false when the path is taken.
    bool registerOn(QDBusConnection bus);

    // Answers FailedError with the error's description to a caller over the bus, unless `done`.
    // Shared with the Services entries, which fail the same way.
    static void answerFailure(const QDBusContext &context, bool done, const vx::Error &error);

    // The commands (scriptingcommands.h). The cleaning commands answer FailedError when they
    // failed; a cleaned text longer than an answer carries is answered with LimitsExceeded.
    // `options` of CleanFile are handed to the engine as they are. PickCleaner's request waits
    // in the panel's queue while the agent goes on serving other requests.
public Q_SLOTS:
    VX_SCRIPTING_COMMANDS
};
