/*
 * Registers the factory that makes the custom cleaners pane for CustomizeEditor, with
 * "CustomizeCleanersView" standing in for an empty nib name.
 */
#include "src/app/customize/customizepanes.h"

#include "src/app/customize/customizecleanerscontroller.h"
#include "src/editor/customize/customizeeditor.h"

void installCustomizePanes()
{
    CustomizeEditor::registerPaneClass(QStringLiteral("CustomizeCleanersController"), [](const QString &nibName) {
        return new CustomizeCleanersController(nibName.isEmpty() ? QStringLiteral("CustomizeCleanersView") : nibName);
    });
}
