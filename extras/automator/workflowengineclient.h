#pragma once

#include "model/engineprotocol.h"
#include "platform/core/error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace vx
{
class DirectSessionBus;
}

// How a workflow action reaches the main application's engine: it starts the engine hidden as
// an agent when it does not run and sends it the engine command event. The engine process
// found last is remembered and looked at first the next time.
class VXWorkflowEngineClient
{
public:
    bool isVermiloxEngineRunning();
    // Whether an application with the bundle identifier runs; remembers the one found.
    bool findAppWithBundleID(const QString &bundleId);
    // Whether the process (its unique session-bus name) is an instance of the application.
    static bool processSerialMatchesBundleIdentifier(
        const QString &serial, const QString &bundleId);

    // True when the engine runs or was started hidden (with "--agent" when asked); a failed
    // start is logged as "Launch of Vermilox Application failed: <reason>" and fills *error.
    bool launchEngineApp(bool asAgent, vx::Error *error = nullptr);
    bool launchEngineApp() { return launchEngineApp(false); }
    bool launchEngineAppAsAgent() { return launchEngineApp(true); }

    // Starts the engine as an agent unless it runs, sends the command and answers the reply's
    // property list; null when it has none or the send failed (then *error is filled).
    QVariant serverCommand(EngineCommand command, const QVariant &param1 = QVariant(),
        const QVariant &param2 = QVariant(), bool waitForReply = true, vx::Error *error = nullptr);

    // The same for a command that waits for its reply and hands the engine an open file (a
    // descriptor this process keeps).
    QVariant serverCommandWithFile(EngineCommand command, const QVariant &param1,
        const QVariant &param2, int file, vx::Error *error = nullptr);

    // The same, sent at once to the engine under its bus name, without asking the bus first
    // whether it runs, and never starting it: nothing when no engine runs, or one runs that
    // does not serve events yet (it is still starting); nothing was done then.
    std::optional<QVariant> serverCommandWithFileIfRunning(EngineCommand command,
        const QVariant &param1, const QVariant &param2, int file, vx::Error *error = nullptr);

    // Told, just before each command goes out, of the unique bus name of the connection that
    // sends it: the engine knows a batch by it.
    void setSenderObserver(std::function<void(const QString &sender)> observer)
    {
        m_senderObserver = std::move(observer);
    }
    // Asks the running engine, on a connection of its own (any thread may ask), to stop the
    // batches sent from the connection named `sender`, and one it sends later; false, with
    // *error, when the engine could not be told.
    static bool stopFilesOf(const QString &sender, vx::Error *error = nullptr);

    // The engine process found last; empty before the first search finds one.
    const QString &lastpsn() const { return m_lastpsn; }

    // Asks the bus, and sends commands that wait for their reply, on a connection of this
    // client's own (vx::DirectSessionBus) rather than the process's shared one: a command-line
    // tool that does nothing else on the bus starts faster. Copies share the connection.
    void useDirectConnection();

private:
    QStringList instances(const QString &bundleId);
    // Sends `send(instance, direct)` to the engine found before, or else the long way (with an
    // empty instance) after starting the engine.
    template <typename Send>
    QVariant sendToEngine(bool waitForReply, vx::Error *error, Send &&send);

    std::function<void(const QString &)> m_senderObserver;
    std::shared_ptr<vx::DirectSessionBus> m_direct;
    QString m_lastpsn;
    QString m_commandTarget; // the engine instance found last, which the commands go to
};
