#pragma once

#include "src/documents/palette/cleanerpalette.h"
#include "src/documents/sidebar/vxsidebarlistview.h"
#include "src/documents/sidebar/vxsidebartabitem.h"

#include <QAbstractAnimation>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class RegexBuilderSidebar;
class TextFinderSidebar;
class TextFinderView;

// The sidebar of a text window: a strip of tab buttons at the window's right edge and, beside
// it, a panel that shows the open tab's view: the cleaner list (tab 0), the search pane (tab 1)
// and the regular-expression builder (tab 2). Opening a tab narrows the editor by the panel's
// width; closing it gives the width back and the keyboard focus to the text view.
//
// The window hands the sidebar three of its views: the editor's view (adjacent), an empty
// container for the panel and a container for the strip, and places listView() and
// contentsView() into the two containers. The sidebar sizes the editor and the panel
// container; the window keeps the strip container at its right edge.
//
// Switching between two open tabs cross-fades their views in 0.2 seconds; layout changes are
// animated too unless useAnimation() is off. Main thread only.
class VXSidebar : public QObject
{
    Q_OBJECT
public:
    static constexpr int CrossFadeMilliseconds = 200;
    static constexpr int ResizeMilliseconds = 250;

    explicit VXSidebar(QObject *parent = nullptr);
    ~VXSidebar() override;

    // The text view the tabs work on; not owned. Passed on to every tab's controller.
    QObject *associatedTextView() const { return m_associatedTextView; }
    void setAssociatedTextView(QObject *textView);

    // The window's views; not owned.
    QWidget *sbAdjacentView() const { return m_sbAdjacentView; }
    void setSbAdjacentView(QWidget *view) { m_sbAdjacentView = view; }
    QWidget *sbContainerView() const { return m_sbContainerView; }
    void setSbContainerView(QWidget *view) { m_sbContainerView = view; }
    QWidget *sbListView() const { return m_sbListView; }
    void setSbListView(QWidget *view) { m_sbListView = view; }

    // The strip and the view that holds the open tab's view, for the window's containers.
    VXSidebarListView *listView() const { return m_listView; }
    QWidget *contentsView() const { return m_contentsView; }

    // The tabs of a text window, in order: the cleaner list (0), the search pane (1) and the
    // regular-expression builder (2).
    void makeTextEditingTabs();
    CleanerPalette *addCleanerListTab();
    // The search tab's pane also becomes the sidebar's finder.
    TextFinderSidebar *addSearchTab();
    RegexBuilderSidebar *addRegexBuilderTab();
    // A tab for the controller (which must implement SidebarTabItemProtocol), which the
    // sidebar then owns through the tab.
    VXSidebarTabItem *addTab(const QString &identifier, const QString &imageName,
        QObject *controller, const QString &toolTip = QString());
    void addTabItem(VXSidebarTabItem *item);
    CleanerPalette *cleanerList() const { return m_cleanerList; }
    // The search tab's pane once there is one; not owned.
    TextFinderView *finder() const;
    void setFinder(TextFinderView *finder);

    // Toggles a tab: the open one closes, another opens. Indices beyond the tabs are ignored.
    void toggleTabAtIndex(int index);
    // Opens a tab, leaving it open when it is already.
    void openTabAtIndex(int index);
    void openTabAtIndexWithNoAnimation(int index);
    // -1 when no tab is open.
    int currentTabIndex() const;
    qsizetype tabCount() const;
    VXSidebarTabItem *activeTabItem() const { return m_activeTabItem; }
    void setActiveTabItem(VXSidebarTabItem *item) { m_activeTabItem = item; }
    // Passed to the open tab's controller.
    void setFocusOnSearch(bool focus);

    bool useAnimation() const { return m_useAnimation; }
    void setUseAnimation(bool on) { m_useAnimation = on; }
    // The cross-fade and the resizing under way, if any (for the window and tests).
    QAbstractAnimation *crossFadeAnimation() const { return m_crossFade; }
    QAbstractAnimation *resizeAnimation() const { return m_resize; }

    // Named part colours: "sidebarGradientStart", "sidebarGradientEnd", "sidebarBorderEdge",
    // "sidebarButtonEdge", "sidebarButtonFill", "sidebarBackgroundFill".
    const QHash<QString, QString> &colorValues() const { return m_colorValues; }
    void setColorValues(const QHash<QString, QString> &values) { m_colorValues = values; }
    // The stored "#RRGGBB" of a part; "error" (logged) for an unknown part.
    QString hexColorStringForPart(const QString &part) const;
    QColor colorForPart(const QString &part) const;

    // The layout, again: after the selection changed or the tabs were rebuilt.
    void sidebarSelectionChanged() { changeViews(); }
    void recalcTabSizes() { changeViews(); }
    void makeLeftSidebar();
    // Takes the view out of its parent unless it is the open tab's view.
    void delayedRemoveFromSuperview(QWidget *view);

signals:
    // After every layout.
    void sidebarResized();

private:
    void changeViews();
    void crossFadeView(QWidget *oldView, QWidget *newView);

    QPointer<VXSidebarListView> m_listView;
    QPointer<QWidget> m_contentsView;
    QPointer<QWidget> m_sbAdjacentView;
    QPointer<QWidget> m_sbContainerView;
    QPointer<QWidget> m_sbListView;
    QPointer<QObject> m_associatedTextView;
    QPointer<VXSidebarTabItem> m_activeTabItem;
    QPointer<CleanerPalette> m_cleanerList;
    QPointer<TextFinderView> m_finder;
    QPointer<QAbstractAnimation> m_crossFade;
    QPointer<QAbstractAnimation> m_resize;
    QHash<QString, QString> m_colorValues;
    bool m_useAnimation = true;
};
