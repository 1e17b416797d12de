#include "src/app/launcharguments.h"

LaunchArguments LaunchArguments::scan(const QStringList &arguments)
{
    LaunchArguments result;
    for (const QString &argument : arguments) {
        if (argument == u"--agent") {
            result.agentMode = true;
            break;
        }
        if (argument == u"--showprefs") {
            result.showPrefsAfterLaunch = true;
            break;
        }
    }
    return result;
}
