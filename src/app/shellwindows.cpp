#include "src/app/shellwindows.h"

#include "src/app/batchcleanercontroller.h"
#include "src/app/pickcleaneralt.h"

void installShellWindows(AppComponents &components)
{
    components.windows.insert(AppWindowNames::BatchCleaner, &BatchCleanerController::showShared);
    CleanerPicker::setFactory([] { return std::make_unique<PickCleanerAlt>(); });
}
