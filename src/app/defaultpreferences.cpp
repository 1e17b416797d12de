#include "src/app/defaultpreferences.h"

#include "common/foundation/supportfolder.h"
#include "model/appservices.h"
#include "model/vxdatabase.h"
#include "platform/core/userdefaults.h"

#include <QUrl>

namespace AppDefaultPreferences
{

namespace
{

    // Keys of earlier versions whose stored values must not override the registered ones.
    void removeOldKeys(vx::UserDefaults &defaults)
    {
        defaults.removeObject(AgentLaunchKey);
    }

} // namespace

void setupDefaultPreferences(vx::UserDefaults &defaults)
{
    defaults.registerDefaults({
        { AgentLaunchKey, true },
        { AgentLifeKey, DefaultAgentLife },
        { LastPreferenceViewKey, QStringLiteral("prefs.general") },
    });
    VXApplicationDefaults::setupDefaultPreferences(defaults);

    if (defaults.stringForKey(VXDatabase::DatafileURLKey).isEmpty()) {
        const QString package
            = DirectoryLocations::fileInApplicationSupportDirectory(DataPackageName);
        if (!package.isEmpty())
            defaults.setObject(QUrl::fromLocalFile(package).toString(), VXDatabase::DatafileURLKey);
    }
    removeOldKeys(defaults);
    defaults.synchronize();
}

} // namespace AppDefaultPreferences
