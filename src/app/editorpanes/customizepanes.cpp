/*
 * Registers one factory per pane class with the editor window, keyed by class name, so that a pane
 * can be made from a name and a nib name alone.
 */
#include "src/app/editorpanes/customizepanes.h"

#include "src/app/editorpanes/customizecleanerscontroller.h"
#include "src/app/editorpanes/customizegroupscontroller.h"
#include "src/app/editorpanes/customizezaruvadcontroller.h"
#include "src/editor/window/editorwindow.h"

void installCustomizePanes()
{
    EditorWindow::registerPaneClass(
        QStringLiteral("CustomizeCleanersController"), [](const QString &nibName) {
            // An empty nib name is replaced by the pane's usual one, because an argument given
            // explicitly would bypass the constructor's default. The pane is made without a
            // parent, so the caller has to take charge of it.
            return new CustomizeCleanersController(
                nibName.isEmpty() ? QStringLiteral("CustomizeCleanersView") : nibName);
        });
    EditorWindow::registerPaneClass(
        QStringLiteral("CustomizeGroupsController"), [](const QString &nibName) {
            return new CustomizeGroupsController(
                nibName.isEmpty() ? QStringLiteral("CustomizeGroupsView") : nibName);
        });
    EditorWindow::registerPaneClass(
        QStringLiteral("CustomizeZaRuvadController"), [](const QString &nibName) {
            return new CustomizeZaRuvadController(
                nibName.isEmpty() ? QStringLiteral("CustomizeZaRuvadView") : nibName);
        });
}
