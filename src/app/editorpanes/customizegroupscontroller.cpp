/*
 * Joins a GroupsListController to a split view: the list makes both views, and this pane only
 * places them. The controller is created in the constructor, so list() is valid before any view
 * exists. The split view is made in loadView(), and viewDidLoad() fills its two sides, so it
 * relies on loadView() having run first.
 */
#include "src/app/editorpanes/customizegroupscontroller.h"

#include "src/documents/palette/cleanerpalette.h"
#include "src/editor/groups/groupslistcontroller.h"
#include "widgets/collapsiblesplitview.h"

#include <QVBoxLayout>

namespace
{

// The palette beside a group's entries offers the built-in groups only and no group commands;
// a cleaner chosen in it is added to the group.
QWidget *makeGroupPalette(QObject *target)
{
    auto *palette = new CleanerPalette(target);
    palette->setHideUserLists(true);
    palette->setHideEditOption(true);
    // The target takes the place of a text view here, so a chosen cleaner goes to it and is not
    // run on text.
    palette->setAssociatedTextView(target);
    return palette->view();
}

} // namespace

CustomizeGroupsController::CustomizeGroupsController(
    const QString &nibName, GroupManager *manager, ClientCleanerLibrary *library, QObject *parent)
    : ListEditorPaneController(nibName, ListPaneWidthKey, 450.0, parent)
{
    // The list gets makeGroupPalette as a function, so it can build the palette itself with its
    // own target.
    m_list = new GroupsListController(&makeGroupPalette, manager, library, this);
}

CustomizeGroupsController::~CustomizeGroupsController() = default;

QWidget *CustomizeGroupsController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(nibName());
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeSplitView());
    return view;
}

void CustomizeGroupsController::viewDidLoad()
{
    placeView(m_list->view(), listPane());
    placeView(m_list->associatedEditorView(), editorPane());
    splitView()->adjustSubviews();
}

void CustomizeGroupsController::attachListToWindow(QWidget *window)
{
    m_list->attachedToWindowNotification(window);
}
