/*
 * Builds the list and editor split view for a subclass and carries the list's width from one
 * showing to the next through the user defaults. makeSplitView has to run before switchInView,
 * which uses the split view directly.
 */
#include "src/app/editorpanes/listeditorpanecontroller.h"

#include "platform/core/userdefaults.h"
#include "widgets/collapsiblesplitview.h"

#include <utility>

ListEditorPaneController::ListEditorPaneController(
    const QString &nibName, QString listWidthKey, qreal editorMinimum, QObject *parent)
    : PaneController(nibName, parent)
    , m_listWidthKey(std::move(listWidthKey))
    , m_editorMinimum(editorMinimum)
{
}

CollapsibleSplitView *ListEditorPaneController::makeSplitView()
{
    m_splitView = new CollapsibleSplitView;
    m_splitView->setObjectName(QStringLiteral("splitView"));
    m_listPane = new QWidget;
    m_listPane->setObjectName(QStringLiteral("listPane"));
    m_editorPane = new QWidget;
    m_editorPane->setObjectName(QStringLiteral("editorPane"));
    m_splitView->addSubview(m_listPane);
    m_splitView->addSubview(m_editorPane);
    // The keys are subview indexes, so they depend on the order of the addSubview calls above.
    m_splitView->setMinValues({ { 0, 200.0 }, { 1, m_editorMinimum } });
    m_splitView->setMaxValues({ { 0, 300.0 } });
    return m_splitView;
}

void ListEditorPaneController::switchInView()
{
    attachListToWindow(view()->window());
    const qreal width = defaults().floatForKey(m_listWidthKey);
    const qreal smallest
        = m_splitView->splitViewConstrainMinCoordinate(m_splitView, 0, 0).value_or(0);
    // A stored width at or below the divider's minimum, such as 0, leaves the divider where it is.
    if (width > smallest)
        m_splitView->setPositionOfDividerAtIndex(width, 0);
}

void ListEditorPaneController::switchOutView()
{
    if (m_splitView)
        defaults().setFloat(float(m_splitView->lengthOf(m_listPane)), m_listWidthKey);
}
