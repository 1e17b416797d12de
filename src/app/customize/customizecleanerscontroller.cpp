/*
 * Builds the custom cleaners pane, a split view with the list on the left and its editor on the
 * right, both supplied by one CCListController. That controller is made in loadView(), so list()
 * is null until the view has been loaded. switchInView() brings back the width of the list side
 * and switchOutView() stores it under the same key.
 */
#include "src/app/customize/customizecleanerscontroller.h"

#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "src/editor/list/cclistcontroller.h"
#include "widgets/bwsplitview.h"
#include "widgets/messageviews.h"

CustomizeCleanersController::CustomizeCleanersController(const QString &nibName, CCManager *manager, QObject *parent)
    : CEViewController(nibName, parent)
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
    m_splitView = new BWSplitView;
    m_splitView->setObjectName(QStringLiteral("splitView"));
    m_splitView->setVertical(true);
    m_listPane = new QWidget;
    m_listPane->setObjectName(QStringLiteral("listPane"));
    m_editorPane = new QWidget;
    m_editorPane->setObjectName(QStringLiteral("editorPane"));
    m_splitView->addSubview(m_listPane);
    m_splitView->addSubview(m_editorPane);
    m_splitView->resize(1000, 600);
    m_listPane->resize(250, 600);
    m_editorPane->resize(750, 600);

    // The list side stays between 200 and 300, and the editor side has only a minimum of 600. The
    // starting widths of 250 and 750 respect this and add up to the 1000 set above.
    m_splitView->setMinValues({ { 0, 200.0 }, { 1, 600.0 } });
    m_splitView->setMaxValues({ { 0, 300.0 } });

    m_list = std::make_unique<CCListController>(m_manager);
    placeView(m_list->view(), m_listPane);
    placeView(m_list->associatedEditorView(), m_editorPane);

    m_noSelectionMessageView = new UserMessageView;
    m_noSelectionMessageView->setObjectName(QStringLiteral("noSelectionMessageView"));
    m_noSelectionMessageView->setGeometry(0, 0, 150, 150);
    m_noSelectionMessageView->setStyle(UserMessageView::FilledBox);
    m_noSelectionMessageView->setMessage(
        vx::localized(QStringLiteral("No custom cleaners. Press + to make one."), QStringLiteral("CleanerEditor")));
    // The notice shares the pane with the editor's view, and the list is then handed it as its
    // empty-list notice.
    placeView(m_noSelectionMessageView, m_editorPane);
    m_list->setEmptyListNoticeView(m_noSelectionMessageView);
    m_splitView->adjustSubviews();
    return m_splitView;
}

void CustomizeCleanersController::switchInView()
{
    if (!view())
        return;
    m_list->attachedToWindowNotification(view()->window());
    const double stored = defaults().doubleForKey(ListPaneWidthKey);
    if (stored > m_splitView->constrainedDividerPosition(0, 0))
        m_splitView->setPositionOfDividerAtIndex(stored, 0);
}

void CustomizeCleanersController::switchOutView()
{
    // Before the view is loaded there is no pane to measure, and the stored width is left alone.
    if (m_listPane)
        defaults().setDouble(m_listPane->width(), ListPaneWidthKey);
}
