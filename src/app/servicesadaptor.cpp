#include "src/app/servicesadaptor.h"

#include "platform/dbus/requestbudget.h"
#include "src/app/dbuserrors.h"
#include "src/app/scriptingadaptor.h"
#include "src/engine/server/servicesprovider.h"

#include <QDBusError>

ServicesAdaptor::ServicesAdaptor(QObject *parent)
    : QObject(parent)
{
}

bool ServicesAdaptor::registerOn(QDBusConnection bus, QObject *parent)
{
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
        vx::Error error;
        if (!VermiloxService().cleanText(pasteboardName, userData, sourceApplication, &error))
            sendErrorReply(AppDBusErrors::nameFor(error), error.localizedDescription());
    });
}
