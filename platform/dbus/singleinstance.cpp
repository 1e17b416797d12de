#include "platform/dbus/singleinstance.h"

#include "platform/core/log.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/eventserver.h"
#include "platform/dbus/requestbudget.h"
#include "platform/dbus/workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QPointer>

namespace vx
{

namespace
{

    // A forwarded request is answered at once by a healthy instance.
    constexpr int ForwardTimeoutMs = 10000;

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::Claim SingleInstance::claim(
    const QString &bundleId, const QStringList &arguments, Error *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *busInterface = bus.isConnected() ? bus.interface() : nullptr;
    if (!busInterface) {
        const Error e(OSStatusErrorDomain, EventConnectionInvalid,
            QStringLiteral("Cannot claim %1: the session bus cannot be reached").arg(bundleId));
        log("%@", e.localizedDescription());
        if (error)
            *error = e;
        return Claim::Failed;
    }
    // The instance serves the requests of other processes: a large one must not stop it
    // hearing the rest.
    dbus::keepReadingWhateverIsHeld(bus);

    // Listen before owning the name, so no request can come in before there is a handler.
    QPointer<SingleInstance> self(this);
    const bool handling = EventServer::shared().install(
        QLatin1String(AppleEvent::CoreEventClass), QLatin1String(AppleEvent::ReopenApplication),
        [self](const QVariantMap &parameters, QVariantMap &) {
            const QStringList forwarded
                = parameters.value(QLatin1String(AppleEvent::DirectObjectKey)).toStringList();
            const bool hidden = parameters.value(QLatin1String(AppleEvent::HiddenKey)).toBool();
            if (!self)
                return Error();
            if (self->m_check) {
                const QString problem = self->m_check(forwarded);
                if (!problem.isEmpty())
                    return Error(OSStatusErrorDomain, EventParameterError, problem);
            }
            // The launch is taken now; what it asks for (opening files, which may ask the
            // person a question) runs after the answer, never inside this call.
            QMetaObject::invokeMethod(
                self,
                [self, forwarded, hidden] {
                    if (self)
                        Q_EMIT self->launchRequested(forwarded, hidden);
                },
                Qt::QueuedConnection);
            return Error();
        },
        error);
    if (!handling)
        return Claim::Failed;

    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = busInterface->registerService(bundleId, QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::Owned;

    Error forwardError;
    const QVariantMap request { { QLatin1String(AppleEvent::DirectObjectKey), arguments },
        { QLatin1String(AppleEvent::HiddenKey), Workspace::launchedHidden() } };
    if (EventClient::send(bundleId, QLatin1String(AppleEvent::CoreEventClass),
            QLatin1String(AppleEvent::ReopenApplication), request, true, ForwardTimeoutMs,
            &forwardError))
        return Claim::Forwarded;
    if (forwardError.code == EventParameterError) {
        if (error)
            *error = forwardError;
        return Claim::Refused;
    }

    const Error e(forwardError.domain, forwardError.code,
        QStringLiteral("%1 runs already, and it did not take this launch: %2")
            .arg(bundleId, forwardError.localizedDescription()));
    log("%@", e.localizedDescription());
    if (error)
        *error = e;
    return Claim::Failed;
}

} // namespace vx
