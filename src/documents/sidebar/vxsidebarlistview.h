#pragma once

#include <QList>
#include <QWidget>

class VXSidebarButton;
class VXSidebarTabItem;

// The sidebar's strip: one image button per tab, top to bottom, of which at most one is on
// (its tab open). A click on a button toggles its tab: the open tab's button closes it.
// Owns its tab items.
class VXSidebarListView : public QWidget
{
    Q_OBJECT
public:
    // The strip's width in a window.
    static constexpr int StripWidth = 40;

    explicit VXSidebarListView(QWidget *parent = nullptr);

    qsizetype tabCount() const { return m_buttonDefnList.size(); }
    const QList<VXSidebarTabItem *> &tabItems() const { return m_buttonDefnList; }
    const QList<VXSidebarButton *> &buttons() const { return m_controlList; }
    // The first item whose identifier equals the argument, case ignored; null when none.
    VXSidebarTabItem *tabItemWithIdentifier(const QString &identifier) const;
    // Null when no tab is open.
    VXSidebarTabItem *selectedTabItem() const;

    void addTabItem(VXSidebarTabItem *item);
    void addTabItemsFromArray(const QList<VXSidebarTabItem *> &items);
    void removeAllTabItems();

    // -1: no tab open.
    int selectedIndex() const { return m_selectedIndex; }
    // Opens tab n, or closes it when it is the open one; -1 closes. An index that names no
    // tab changes nothing.
    void setSelectedIndex(int index);
    void rebuildTabs();

signals:
    // A button was clicked and the selection changed.
    void sidebarSelectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void handleClick(VXSidebarButton *button);

    QList<VXSidebarTabItem *> m_buttonDefnList;
    QList<VXSidebarButton *> m_controlList;
    int m_selectedIndex = -1;
};
