/*
 * Keeps one helper program in the desktop's autostart and records the user's choice in the
 * defaults. Installing and removing change the autostart entry and the stored flag together, while
 * whether the helper runs is asked from the list of running applications. The flag and the running
 * state are therefore independent, and an update acts only when both hold.
 */
#include "src/app/loginitems.h"

#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/runningapplications.h"
#include "platform/dbus/workspace.h"
#include "platform/desktop/autostart.h"

#include <QHash>
#include <QProcess>

LoginItemsManager::LoginItemsManager(const QString &bundleID, vx::UserDefaults &defaults)
    : m_bundleID(bundleID)
    , m_defaults(defaults)
{
}

QString LoginItemsManager::displayName(const QString &bundleID)
{
    // The executable's name is the fallback for an identifier outside this table. It is passed as
    // an argument, so it is looked up even when the table has the answer.
    static const QHash<QString, QString> names {
        { QStringLiteral("com.quillfen.vermilox7.agent"), QStringLiteral("Vermilox Agent") },
        { QStringLiteral("com.quillfen.VermiloxMenu"), QStringLiteral("Vermilox Menu") },
    };
    return names.value(bundleID, vx::Workspace::executableName(bundleID));
}

bool LoginItemsManager::isRunning() const
{
    return vx::RunningApplications::isRunning(m_bundleID);
}

void LoginItemsManager::terminateItem()
{
    const QString instance = vx::RunningApplications::lastInstance(m_bundleID);
    if (!instance.isEmpty())
        vx::EventClient::sendToInstance(instance, QLatin1String(vx::AppleEvent::CoreEventClass),
            QLatin1String(vx::AppleEvent::QuitApplication), {}, false);
}

QString LoginItemsManager::installedKey() const
{
    return m_bundleID + QStringLiteral(".installed");
}

bool LoginItemsManager::isInstalled() const
{
    return m_defaults.boolForKey(installedKey());
}

void LoginItemsManager::setInstalled(bool installed)
{
    m_defaults.setBool(installed, installedKey());
}

void LoginItemsManager::installItem()
{
    const QString program = vx::Workspace::findExecutable(m_bundleID);
    // Turns false when the program is not found, when the entry cannot be written or when the
    // start fails; all three end in the same log line.
    bool entered = !program.isEmpty()
        && vx::Autostart::install(m_bundleID, displayName(m_bundleID), { program });
    // Like a login item that is switched on, the helper runs from now on, not only from the
    // next login.
    if (entered && !isRunning())
        entered = QProcess::startDetached(program, {});
    if (!entered)
        vx::log("Error: Unable to launch {%@} and add it to login items", m_bundleID);
    setInstalled(true);
}

void LoginItemsManager::removeItem()
{
    vx::Error error;
    if (!vx::Autostart::remove(m_bundleID, &error))
        vx::log("%@", error.localizedDescription());
    setInstalled(false);
}

void LoginItemsManager::updateItem()
{
    if (!isInstalled() || !isRunning())
        return;
    removeItem();
    // The helper still runs at this point, so installItem() renews the entry and the flag without
    // starting a second copy.
    installItem();
}

void LoginItemsManager::cleanup()
{
    removeItem();
    terminateItem();
}
