#include "src/engine/core/vxengine.h"

#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/tokenregistry.h"
#include "model/vxdatabase.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/eventserver.h"
#include "platform/dbus/workspace.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/enginetokenregistry.h"
#include "src/engine/plugins/enginepluginmanager.h"
#include "src/engine/server/enginecommand.h"
#include "src/engine/server/enginefunctions.h"
#include "src/engine/server/vermiloxengineserver.h"
#include "src/engine/steps/storedcustomcleaners.h"

#include <QCoreApplication>

namespace
{

QString stringValue(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Ends the application once the current event has been answered.
void terminateApplication()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

VXEngine &VXEngine::sharedInstance()
{
    static VXEngine engine;
    return engine;
}

void VXEngine::startupEngine()
{
    if (m_started)
        return;
    m_started = true;

    // The group manager reads the registry through this interface; it must be in place before
    // the group manager is first used.
    VXTokenRegistry::install(std::make_shared<EngineTokenRegistry>());

    VXDatabase::sharedDB().startup();
    EnginePluginManager::shared().loadActionPlugins();
    CustomCleanerStore::shared().startup();
    // The registry runs the custom cleaners of the store from its first rebuild on.
    ActionEngine::shared().setCustomCleanerSource(
        std::make_shared<StoredCustomCleaners>(CustomCleanerStore::shared()));
    ActionEngine::shared().resetActions();
    GroupManager::sharedManager().resetLists();

    vx::DistributedNotificationCenter::shared().observe(PrivateCustomCleanersChangedNotification,
        QString(), [this](const vx::DistributedNotification &) { recipacksUpdated(); });

    if (!InstallEngineAppleEvents()) {
        vx::log("InstallEngineAppleEvents failed");
        vx::Workspace::beep();
    }
    VermiloxEngineServer::shared();
}

void VXEngine::reset()
{
    // Both on the main thread, which alone reads the lists; a run of another thread goes on with
    // the cleaners it started with.
    ActionEngine::shared().resetActions();
    GroupManager::sharedManager().resetLists();
}

void VXEngine::recipacksUpdated()
{
    vx::log("recipacksUpdated:");
    reset();
    vx::DistributedNotificationCenter::shared().post(CustomCleanersChangedNotification);
}

GroupManager &VXEngine::listsManager()
{
    return GroupManager::sharedManager();
}

bool InstallEngineAppleEvents()
{
    vx::EventServer &server = vx::EventServer::shared();
    return server.install(VXEngine::EventClass, VXEngine::CommandEventID, HandleEngineCommandEvent)
        && server.install(VXEngine::EventClass, VXEngine::ControlEventID, HandleEngineControlEvent)
        && server.install(
            VXEngine::EventClass, VXEngine::CleanPasteboardEventID, HandleCleanPasteboardEvent);
}

vx::Error HandleEngineControlEvent(const QVariantMap &parameters, QVariantMap &)
{
    vx::Error error;
    const std::optional<QVariantMap> dictionary
        = EventRequestDictionary(parameters, VXEngine::ControlEventID, &error);
    if (!dictionary)
        return error;
    const QVariantMap &request = *dictionary;
    // Settings another process wrote are seen from here on.
    vx::UserDefaults::standard().synchronize();
    if (stringValue(request, QStringLiteral("command")) == u"quit")
        terminateApplication();
    return {};
}

vx::Error HandleCleanPasteboardEvent(const QVariantMap &parameters, QVariantMap &)
{
    vx::Error error;
    const std::optional<QVariantMap> dictionary
        = EventRequestDictionary(parameters, VXEngine::CleanPasteboardEventID, &error);
    if (!dictionary)
        return error;
    const QVariantMap &request = *dictionary;
    const QString pasteboard = stringValue(request, QStringLiteral("pasteboard"));
    if (pasteboard.isEmpty()) {
        // Nothing was cleaned: the sender hears so rather than a success.
        error = vx::Error(QString::fromLatin1(vx::OSStatusErrorDomain), vx::EventParameterMissing,
            QStringLiteral("The clean-pasteboard event names no pasteboard"));
        vx::log("%@", error.localizedDescription());
        return error;
    }
    CleanNamedPasteboard(pasteboard, stringValue(request, QStringLiteral("action")), {}, &error);
    return error;
}
