/*
 * Builds the two-sided pane for custom cleaners around one CleanerListController, which supplies
 * both the list view and the step editor. The list controller comes into being in loadView() and
 * not in the constructor, so list() is null and attachListToWindow() must not be called until the
 * view is loaded.
 */
#include "src/app/editorpanes/customizecleanerscontroller.h"

#include "platform/core/stringstable.h"
#include "src/editor/cleanerlist/cleanerlistcontroller.h"
#include "widgets/collapsiblesplitview.h"
#include "widgets/messageviews.h"

CustomizeCleanersController::CustomizeCleanersController(
    const QString &nibName, CustomCleanerStore *manager, QObject *parent)
    : ListEditorPaneController(nibName, ListPaneWidthKey, 600.0, parent)
    , m_manager(manager)
{
}

CustomizeCleanersController::~CustomizeCleanersController()
{
    // The list's and the editor's views sit in this pane's view: they leave it before the list
    // (which owns them) goes.
    m_list.reset();
}

QWidget *CustomizeCleanersController::loadView()
{
    CollapsibleSplitView *splitView = makeSplitView();
    splitView->resize(1000, 600);
    listPane()->resize(250, 600);
    editorPane()->resize(750, 600);

    // A null m_manager is passed on as it is. The list has to exist before the next two lines,
    // since both placed views come from it.
    m_list = std::make_unique<CleanerListController>(m_manager);
    placeView(m_list->view(), listPane());
    placeView(m_list->associatedEditorView(), editorPane());

    m_noSelectionMessageView = new UserMessageView;
    m_noSelectionMessageView->setObjectName(QStringLiteral("noSelectionMessageView"));
    m_noSelectionMessageView->setGeometry(0, 0, 150, 150);
    m_noSelectionMessageView->setStyle(UserMessageView::FilledBox);
    m_noSelectionMessageView->setMessage(
        vx::localized(QStringLiteral("No custom cleaners. Press + to make one."),
            QStringLiteral("CleanerEditor")));
    // The notice shares the editor's side of the split view; handing it to the list lets the list
    // decide when it shows.
    placeView(m_noSelectionMessageView, editorPane());
    m_list->setEmptyListNoticeView(m_noSelectionMessageView);
    splitView->adjustSubviews();
    return splitView;
}

void CustomizeCleanersController::attachListToWindow(QWidget *window)
{
    m_list->attachedToWindowNotification(window);
}
