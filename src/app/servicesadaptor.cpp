#include "src/app/servicesadaptor.h"

#include "platform/dbus/requestbudget.h"
#include "src/app/dbuserrors.h"
#include "src/app/scriptingadaptor.h"
#include "src/engine/server/scriptingcommands.h"
#include "src/engine/server/servicesprovider.h"

#include <QDBusError>

ServicesAdaptor::ServicesAdaptor(QObject *parent)
    : QObject(parent)
{
}

bool ServicesAdaptor::registerOn(QDBusConnection bus, QObject *parent)
{
    // Offered before the application owns its name on the bus, and asked again once it runs.
    if (bus.objectRegisteredAt(ObjectPath))
        return true;
    return bus.registerObject(
        ObjectPath, new ServicesAdaptor(parent), QDBusConnection::ExportAllSlots);
}

void ServicesAdaptor::CleanText(
    const QString &pasteboardName, const QString &userData, const QString &sourceApplication)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    if (pasteboardName.isEmpty()) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("A pasteboard name is needed."));
        return;
    }
    ScriptingAdaptor::keepAgentAlive();
    AppDBusErrors::guarded(*this, [&] {
        // The pick, when the user is asked for the cleaner, belongs to this thread; the
        // cleaning goes to the engine's lane, so that the windows go on meanwhile.
        vx::Error error;
        const std::optional<QString> token = VermiloxService().cleanerFor(userData, &error);
        if (!token) {
            sendErrorReply(AppDBusErrors::nameFor(error), error.localizedDescription());
            return;
        }
        if (*token == CancelToken)
            return;
        if (!calledFromDBus()) {
            VermiloxService().doCleaner(pasteboardName, *token, sourceApplication);
            return;
        }
        AppDBusErrors::answerFromLane(
            *this, [pasteboardName, token = *token, sourceApplication](const QDBusMessage &call) {
                vx::Error error;
                const bool done
                    = VermiloxService().doCleaner(pasteboardName, token, sourceApplication, &error);
                return AppDBusErrors::replyFor(call, done, error);
            });
    });
}
