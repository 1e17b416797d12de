#pragma once

#include "platform/core/error.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <mutex>

namespace vx
{

// The answer to an event, sent when its work is done. Empty (isValid() false) when the event
// cannot wait for it: the handler then answers as usual.
class DeferredReply
{
public:
    bool isValid() const { return m_call.type() == QDBusMessage::MethodCallMessage; }
    // The unique bus name of the connection that sent the event.
    QString sender() const { return m_call.service(); }
    // Sends the reply, or the error instead; once.
    void send(const Error &error, const QVariantMap &reply = {});

private:
    friend class EventServer;
    QDBusMessage m_call;
    QString m_event;
};

// Receives the events other processes send to this one (the com.quillfen.AppleEvents
// interface at /com/quillfen/AppleEvents of this process's session-bus connection).
//
// A handler gets the event's parameters and fills the reply; it returns no error, or the error
// the sender receives instead of a reply. Handlers run on the main thread, one at a time: an
// event that arrives while a handler runs (say, inside a nested event loop) waits its turn.
// (An event this process sends to itself is the exception: it runs at once.)
// A handler whose work is long can answer later instead (deferReply), so the events after it
// are served meanwhile.
// Without a handler of its own, the core quit event ('aevt'/'quit') quits the application.
class EventServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillfen.AppleEvents")

public:
    using Handler = std::function<Error(const QVariantMap &parameters, QVariantMap &reply)>;

    static EventServer &shared();

    // Fails (false, error filled and logged) when a handler for the same class and id is
    // already installed, or when the session bus cannot be reached.
    bool install(
        const QString &eventClass, const QString &eventID, Handler handler, Error *error = nullptr);
    bool isInstalled(const QString &eventClass, const QString &eventID) const;
    // Offers the events object on the bus before any handler is installed: an event that
    // arrives meanwhile waits in the event loop, rather than be refused for a missing object,
    // until the application has installed its handlers and turns the loop again.
    bool listen(Error *error = nullptr) { return ensureRegistered(error); }
    // Called by a running handler: its event is answered by the returned reply's send(), not
    // by the handler's return. Empty for an event that must be answered at once (one this
    // process sent itself) or outside a handler.
    DeferredReply deferReply();

public Q_SLOTS:
    // The D-Bus method. Not for calling directly: use EventClient::send.
    Q_SCRIPTABLE QVariantMap Send(
        const QString &eventClass, const QString &eventID, const QVariantMap &parameters);

private:
    friend class DeferredReply;
    EventServer();
    bool ensureRegistered(Error *error);
    void runWaiting();
    // Runs one event; a null error means `reply` is the answer.
    Error dispatch(const QString &eventClass, const QString &eventID, const QVariantMap &parameters,
        QVariantMap &reply);
    static void answer(const QDBusMessage &call, const Error &error, const QVariantMap &reply);

    struct Pending {
        QDBusMessage call;
        QString eventClass;
        QString eventID;
        QVariantMap parameters;
    };

    mutable std::mutex m_mutex;
    QHash<QString, Handler> m_handlers;
    bool m_registered = false;
    bool m_busy = false;
    QList<Pending> m_waiting;
    // The event whose handler runs, when it came from another process; and whether that
    // handler deferred its answer.
    const Pending *m_current = nullptr;
    bool m_deferred = false;
};

} // namespace vx
