#include "src/app/shellwindows.h"

#include "src/app/appcontroller.h"
#include "src/app/batchcleanercontroller.h"
#include "src/app/pickcleaneralt.h"
#include "src/app/preferencecontroller.h"
#include "src/app/prefsservices.h"

void installShellWindows(AppComponents &components)
{
    components.windows.insert(AppWindowNames::BatchCleaner, &BatchCleanerController::showShared);
    components.windows.insert(AppWindowNames::Preferences, &PreferenceController::showShared);
    VXPrefsServicesController::setEditGroupsAction([] {
        if (AppController *controller = AppController::sharedInstance())
            controller->editCustomGroups();
    });
    CleanerPicker::setFactory([] { return std::make_unique<PickCleanerAlt>(); });
}
