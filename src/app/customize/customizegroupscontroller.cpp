/*
 * Builds the groups pane, with the list of groups beside the editor of the chosen one. The list
 * controller exists from construction on, as a child of this object, while loadView() makes just
 * the empty panes and viewDidLoad() fills them with the controller's two views. The width of the
 * list side is stored on switching out and applied again on switching in.
 */
#include "src/app/customize/customizegroupscontroller.h"

#include "platform/core/userdefaults.h"
#include "src/documents/palette/clpalette.h"
#include "src/editor/groups/groupslistcontroller.h"
#include "widgets/bwsplitview.h"

#include <QVBoxLayout>

namespace
{

// The palette beside a group's entries offers the built-in groups only and no group commands;
// a cleaner chosen in it is added to the group.
QWidget *makeGroupPalette(QObject *target)
{
    auto *palette = new CLPalette(target);
    palette->setHideUserLists(true);
    palette->setHideEditOption(true);
    palette->setAssociatedTextView(target);
    return palette->view();
}

} // namespace

CustomizeGroupsController::CustomizeGroupsController(
    const QString &nibName, GroupManager *manager, XCleanerLibrary *library, QObject *parent)
    : CEViewController(nibName, parent)
{
    // The palette is passed as a function, so the list controller makes one for a target of its
    // own choosing.
    m_list = new GroupsListController(&makeGroupPalette, manager, library, this);
}

CustomizeGroupsController::~CustomizeGroupsController() = default;

QWidget *CustomizeGroupsController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(nibName());
    m_splitView = new BWSplitView(view);
    m_splitView->setObjectName(QStringLiteral("splitView"));
    m_listPane = new QWidget;
    m_listPane->setObjectName(QStringLiteral("listPane"));
    m_editorPane = new QWidget;
    m_editorPane->setObjectName(QStringLiteral("editorPane"));
    m_splitView->addSubview(m_listPane);
    m_splitView->addSubview(m_editorPane);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitView);
    return view;
}

void CustomizeGroupsController::viewDidLoad()
{
    // The two minimums need 650 together. Beyond that the list side grows to 300 at most, and the
    // entries side has no upper limit.
    m_splitView->setMinValues({ { 0, 200 }, { 1, 450 } });
    m_splitView->setMaxValues({ { 0, 300 } });
    placeView(m_list->view(), m_listPane);
    placeView(m_list->associatedEditorView(), m_editorPane);
    m_splitView->adjustSubviews();
}

void CustomizeGroupsController::switchInView()
{
    m_list->attachedToWindowNotification(view() ? view()->window() : nullptr);
    const qreal width = defaults().floatForKey(ListPaneWidthKey);
    const qreal smallest = m_splitView->splitViewConstrainMinCoordinate(m_splitView, 0, 0).value_or(0);
    // With a lower bound of 200, a stored 240 moves the divider, while 200 or less leaves it where
    // it is. A missing bound counts as 0.
    if (width > smallest)
        m_splitView->setPositionOfDividerAtIndex(width, 0);
}

void CustomizeGroupsController::switchOutView()
{
    if (m_splitView)
        defaults().setFloat(float(m_splitView->lengthOf(m_listPane)), ListPaneWidthKey);
}
