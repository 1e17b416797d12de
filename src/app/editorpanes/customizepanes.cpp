#include "src/app/editorpanes/customizepanes.h"

#include "src/app/editorpanes/customizecleanerscontroller.h"
#include "src/app/editorpanes/customizegroupscontroller.h"
#include "src/app/editorpanes/customizezaruvadcontroller.h"
#include "src/editor/customize/customizeeditor.h"

void installCustomizePanes()
{
    CustomizeEditor::registerPaneClass(QStringLiteral("CustomizeCleanersController"), [](const QString &nibName) {
        return new CustomizeCleanersController(nibName.isEmpty() ? QStringLiteral("CustomizeCleanersView") : nibName);
    });
    CustomizeEditor::registerPaneClass(QStringLiteral("CustomizeGroupsController"), [](const QString &nibName) {
        return new CustomizeGroupsController(nibName.isEmpty() ? QStringLiteral("CustomizeGroupsView") : nibName);
    });
    CustomizeEditor::registerPaneClass(QStringLiteral("CustomizeZaRuvadController"), [](const QString &nibName) {
        return new CustomizeZaRuvadController(nibName.isEmpty() ? QStringLiteral("CustomizeZaRuvadView") : nibName);
    });
}
