/*
 * Receives events as D-Bus calls and runs the handler installed for their class and id. Send runs
 * an event of this very connection at once; others go into a queue that runWaiting drains from the
 * event loop, in order of arrival. Both ways pass through dispatch, which finds the handler and
 * turns its failures into errors. Queued events are answered by answer, directly or later through
 * a DeferredReply. The mutex guards the handler table; the queue and the state of the running
 * event belong to the server's thread.
 */
#include "platform/dbus/eventserver.h"

#include "platform/core/log.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/dbusnames.h"
#include "platform/dbus/dbusvalues.h"
#include "platform/dbus/eventwire.h"
#include "platform/dbus/requestbudget.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

namespace vx
{

namespace
{

    // Class 'aevt' and id 'quit' give 'aevt/quit', which serves as the key of the handler table
    // and as the event's name in messages.
    QString keyFor(const QString &eventClass, const QString &eventID)
    {
        return eventClass + QLatin1Char('/') + eventID;
    }

} // namespace

EventServer &EventServer::shared()
{
    // Created on first use and never deleted, so the bus registration and the queued calls of
    // runWaiting always find a living server.
    static EventServer *server = [] {
        auto *s = new EventServer;
        // Handlers run where the application's events run, whoever asked first.
        if (QCoreApplication::instance() && s->thread() != QCoreApplication::instance()->thread())
            s->moveToThread(QCoreApplication::instance()->thread());
        return s;
    }();
    return *server;
}

EventServer::EventServer() = default;

bool EventServer::ensureRegistered(Error *error)
{
    // Only full success sets the flag: after a failure the next install or listen tries again, and
    // after a success further calls do nothing.
    if (m_registered)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const Error e(OSStatusErrorDomain, EventConnectionInvalid,
            QStringLiteral("Cannot receive events: no session bus (%1)")
                .arg(bus.lastError().message()));
        log("%@", e.localizedDescription());
        if (error)
            *error = e;
        return false;
    }
    dbus::keepReadingWhateverIsHeld(bus);
    // Only slots marked scriptable are exported, so the bus can call Send but none of the other
    // methods.
    if (!bus.registerObject(
            QLatin1String(dbus::AppleEventsPath), this, QDBusConnection::ExportScriptableSlots)) {
        const Error e(OSStatusErrorDomain, EventFailed,
            QStringLiteral("Cannot receive events: the object %1 is taken")
                .arg(QLatin1String(dbus::AppleEventsPath)));
        log("%@", e.localizedDescription());
        if (error)
            *error = e;
        return false;
    }
    m_registered = true;
    return true;
}

bool EventServer::install(
    const QString &eventClass, const QString &eventID, Handler handler, Error *error)
{
    // Held from the check to the insertion, so two threads cannot both install the same event. The
    // mutex is not recursive: ensureRegistered, called below, must not take it.
    std::lock_guard lock(m_mutex);
    const QString key = keyFor(eventClass, eventID);
    if (m_handlers.contains(key)) {
        const Error e(OSStatusErrorDomain, EventFailed,
            QStringLiteral("A handler for the event %1 is already installed").arg(key));
        log("%@", e.localizedDescription());
        if (error)
            *error = e;
        return false;
    }
    // Registration comes before the insertion, so a failure leaves no handler behind and the same
    // install can be repeated.
    if (!ensureRegistered(error))
        return false;
    m_handlers.insert(key, std::move(handler));
    return true;
}

bool EventServer::isInstalled(const QString &eventClass, const QString &eventID) const
{
    std::lock_guard lock(m_mutex);
    return m_handlers.contains(keyFor(eventClass, eventID));
}

QVariantMap EventServer::Send(
    const QString &eventClass, const QString &eventID, const QVariantMap &parameters)
{
    // Texts travel on pasteboards and in files handed over open, never inline.
    if (dbus::refuseOversizedRequest(*this))
        return {};
    const QVariantMap plain = dbus::plainMap(parameters);
    // A call from this very connection cannot wait for a later turn of the event loop: the
    // sender is blocked right here. Answer it at once.
    if (!calledFromDBus() || message().service() == connection().baseService()) {
        QVariantMap reply;
        const Error error = dispatch(eventClass, eventID, plain, reply);
        // The error reply takes the place of the returned map, which is then not sent. A plain C++
        // call has no message to answer, hence the second check.
        if (error && calledFromDBus())
            sendErrorReply(dbus::errorNameFor(error), error.localizedDescription());
        return reply;
    }
    // Handlers run from the event loop, not inside the bus library's delivery of this call,
    // so a handler that turns the event loop holds up nothing but later events.
    setDelayedReply(true);
    // The message is kept because the D-Bus context ends with this call and the answer is built
    // from it later. The empty map returned below goes nowhere, as the reply is marked delayed.
    m_waiting.append({ message(), eventClass, eventID, plain });
    // One run is queued per event, but a run drains the whole list. If three events arrive before
    // the loop turns, the first run serves all three and the other two find nothing.
    QMetaObject::invokeMethod(this, &EventServer::runWaiting, Qt::QueuedConnection);
    return {};
}

void EventServer::runWaiting()
{
    if (m_busy)
        return; // the handler running further up this stack drains the queue when it is done
    m_busy = true;
    while (!m_waiting.isEmpty()) {
        // Taken out before its handler runs, so that events arriving in a nested event loop can be
        // appended meanwhile; the loop condition then picks them up.
        const Pending next = m_waiting.takeFirst();
        QVariantMap reply;
        // Points to the local copy, so it must be cleared before that goes out of scope. It is
        // what lets deferReply know which event is running.
        m_current = &next;
        m_deferred = false;
        const Error error = dispatch(next.eventClass, next.eventID, next.parameters, reply);
        m_current = nullptr;
        // A handler that deferred its answer sends it itself, once.
        if (!m_deferred)
            answer(next.call, error, reply);
    }
    m_busy = false;
}

DeferredReply EventServer::deferReply()
{
    DeferredReply deferred;
    // Outside a queued event, or on a second request for the same one, the caller gets an empty
    // object.
    if (!m_current || m_deferred)
        return deferred;
    // From here on runWaiting sends no answer for this event, even if the handler then returns an
    // error or throws. Whoever holds the object must call send, or the sender waits until its
    // time-out.
    m_deferred = true;
    deferred.m_call = m_current->call;
    deferred.m_event = keyFor(m_current->eventClass, m_current->eventID);
    return deferred;
}

void DeferredReply::send(const Error &error, const QVariantMap &reply)
{
    if (!isValid())
        return;
    // A deferred reply does not pass the check in dispatch, so the same check is made here. With
    // an error the reply is not sent and needs no check.
    if (!error && !dbus::isTransferable(reply)) {
        EventServer::answer(m_call,
            Error(OSStatusErrorDomain, EventFailed,
                QStringLiteral("The reply to the event %1 holds values that cannot be sent")
                    .arg(m_event)),
            {});
    } else {
        EventServer::answer(m_call, error, reply);
    }
    // Clearing the message makes isValid false, so a second send on this object does nothing.
    m_call = QDBusMessage();
}

void EventServer::answer(const QDBusMessage &call, const Error &error, const QVariantMap &reply)
{
    // An event whose sender expects no reply has run all the same; its result or error ends here.
    if (call.isReplyRequired()) {
        const QDBusMessage message = error
            ? call.createErrorReply(dbus::errorNameFor(error), error.localizedDescription())
            : call.createReply(QVariant::fromValue(reply));
        QDBusConnection::sessionBus().send(message);
    }
}

Error EventServer::dispatch(const QString &eventClass, const QString &eventID,
    const QVariantMap &parameters, QVariantMap &reply)
{
    // A data entry that is not a byte array is refused before any handler is sought; eventData is
    // called just for its error. A handler thus finds the entry absent or holding bytes.
    const auto dataIt = parameters.constFind(QLatin1String(AppleEvent::DataKey));
    if (dataIt != parameters.cend() && dataIt->userType() != QMetaType::QByteArray) {
        Error e;
        eventData(parameters, &e);
        return e;
    }

    // The handler is copied under the lock and called without it, so it may itself call install or
    // isInstalled without a deadlock.
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_handlers.value(keyFor(eventClass, eventID));
    }
    if (!handler) {
        if (eventClass == QLatin1String(AppleEvent::CoreEventClass)
            && eventID == QLatin1String(AppleEvent::QuitApplication)) {
            // Quit once the reply is on its way, as an application without its own quit handling
            // does.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
            return {};
        }
        return Error(OSStatusErrorDomain, EventNotHandled,
            QStringLiteral("No handler for the event %1").arg(keyFor(eventClass, eventID)));
    }

    // An exception leaving this function would skip the end of runWaiting: the event would stay
    // unanswered and m_busy set, so later events would not be served.
    try {
        const Error error = handler(parameters, reply);
        if (!error && !dbus::isTransferable(reply)) {
            // Emptied because Send returns the map even beside an error.
            reply.clear();
            return Error(OSStatusErrorDomain, EventFailed,
                QStringLiteral("The reply to the event %1 holds values that cannot be sent")
                    .arg(keyFor(eventClass, eventID)));
        }
        return error;
    } catch (const Exception &e) {
        log("The handler of the event %@ raised %@: %@", keyFor(eventClass, eventID), e.name(),
            e.reason());
        return Error(OSStatusErrorDomain, EventFailed, e.reason());
    } catch (const std::exception &e) {
        log("The handler of the event %@ failed: %@", keyFor(eventClass, eventID), e.what());
        return Error(OSStatusErrorDomain, EventFailed, QString::fromUtf8(e.what()));
    }
}

} // namespace vx
