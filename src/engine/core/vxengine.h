#pragma once

#include "model/engineprotocolnames.h"
#include "platform/core/error.h"

#include <QString>
#include <QVariantMap>

class GroupManager;

// The cleaning engine inside the main application: starts the data store, the action
// plug-ins, the custom cleaners, the action registry and the group lists in that order, serves
// the engine's events, and rebuilds the registry and the lists on request.
//
// The engine's events all have the class 'Vrmx'; their 'data' parameter holds an XML property
// list:
//   'vxSv'  engine command  {"command", "param1", "param2"}  (model/engineprotocol.h)
//   'eCmd'  control         {"command", "data"}: "quit" ends the application
//   'clnT'  clean pasteboard {"pasteboard", "action"}: the named pasteboard is cleaned in place
//
// Main thread only, but for the first creation of the shared instance.
class VXEngine
{
public:
    inline static const QString EventClass = QString::fromLatin1(EngineProtocolNames::EventClass);
    inline static const QString CommandEventID = QString::fromLatin1(EngineProtocolNames::EventID);
    inline static const QString ControlEventID = QStringLiteral("eCmd");
    inline static const QString CleanPasteboardEventID = QStringLiteral("clnT");

    // Announced on the distributed centre: the custom cleaners were changed behind the
    // engine's back, and after the engine took such a change in.
    inline static const QString PrivateCustomCleanersChangedNotification
        = QStringLiteral("VXPrivateCustomCleanersChangedNotification");
    inline static const QString CustomCleanersChangedNotification
        = QStringLiteral("VXCustomCleanersChangedNotification");

    static VXEngine &sharedInstance();

    // Once, before the application finishes launching; later calls do nothing. When the event
    // handlers cannot be installed that is logged with a beep and start-up goes on.
    void startupEngine();
    // Rebuilds the action registry, then the group lists (which rewrites the shared list file).
    void reset();
    // The custom cleaners changed elsewhere: rebuild as reset() does and tell the clients.
    void recipacksUpdated();

    GroupManager &listsManager();

private:
    VXEngine() = default;

    bool m_started = false;
};

// Installs the handlers of the three engine events, stopping at the first that fails; true
// when all three are in place.
bool InstallEngineAppleEvents();

// The handlers of the control and the clean-pasteboard events.
vx::Error HandleEngineControlEvent(const QVariantMap &parameters, QVariantMap &reply);
vx::Error HandleCleanPasteboardEvent(const QVariantMap &parameters, QVariantMap &reply);
