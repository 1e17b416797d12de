#include "src/app/shellwindows.h"

#include "src/app/appcontroller.h"
#include "src/app/batchcleanercontroller.h"
#include "src/app/customize/customizepanes.h"
#include "src/app/pickcleaneralt.h"
#include "src/app/preferencecontroller.h"
#include "src/app/prefsservices.h"
#include "src/editor/customize/customizeeditor.h"

void installShellWindows(AppComponents &components)
{
    components.windows.insert(AppWindowNames::BatchCleaner, &BatchCleanerController::showShared);
    components.windows.insert(AppWindowNames::Preferences, &PreferenceController::showShared);
    installCustomizePanes();
    components.windows.insert(AppWindowNames::Editor, [] { CustomizeEditor::sharedEditor().showEditor(); });
    components.windows.insert(AppWindowNames::EditorCleaners, [] { CustomizeEditor::sharedEditor().showCCEditor(); });
    components.windows.insert(AppWindowNames::EditorGroups, [] { CustomizeEditor::sharedEditor().showGroupEditor(); });
    components.windows.insert(AppWindowNames::EditorPersonalCleaner,
        [] { CustomizeEditor::sharedEditor().showZaRuvadEditor(); });
    components.openCleanerInEditor = [](const QString &path) {
        CustomizeEditor::sharedEditor().openVermiloxCleaner(path);
    };
    // At quit the editor shuts the data store down, if it was ever opened.
    components.editorAppTerminating = [] {
        if (CustomizeEditor::hasSharedEditor())
            CustomizeEditor::sharedEditor().appTerminating();
    };
    VXPrefsServicesController::setEditGroupsAction([] {
        if (AppController *controller = AppController::sharedInstance())
            controller->editCustomGroups();
    });
    CleanerPicker::setFactory([] { return std::make_unique<PickCleanerAlt>(); });
}
