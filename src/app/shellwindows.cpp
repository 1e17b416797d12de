#include "src/app/shellwindows.h"

#include "src/app/about/aboutcontroller.h"
#include "src/app/about/supportcontroller.h"
#include "src/app/appcontroller.h"
#include "src/app/batchcleanercontroller.h"
#include "src/app/feedback/jrfeedbackcontroller.h"
#include "src/app/help/notescontroller.h"
#include "src/app/pickcleaneralt.h"
#include "src/app/preferencecontroller.h"
#include "src/app/prefsservices.h"

void installShellWindows(AppComponents &components)
{
    components.windows.insert(AppWindowNames::BatchCleaner, &BatchCleanerController::showShared);
    components.windows.insert(AppWindowNames::Preferences, &PreferenceController::showShared);
    components.windows.insert(AppWindowNames::About, &AboutController::showShared);
    components.windows.insert(AppWindowNames::Support, &SupportController::showShared);
    components.windows.insert(AppWindowNames::Help, &HelpDisplay::showHelp);
    components.windows.insert(AppWindowNames::RegexReference, &RegexRefController::showNotes);
    components.windows.insert(AppWindowNames::ReleaseNotes, &ReleaseNotesController::showNotes);
    components.windows.insert(AppWindowNames::Feedback, &JRFeedbackController::showFeedback);
    VXPrefsServicesController::setEditGroupsAction([] {
        if (AppController *controller = AppController::sharedInstance())
            controller->editCustomGroups();
    });
    CleanerPicker::setFactory([] { return std::make_unique<PickCleanerAlt>(); });
}
