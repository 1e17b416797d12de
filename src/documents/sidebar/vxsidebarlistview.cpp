/*
 * Items and buttons are held in two lists that match index for index, and m_selectedIndex names
 * the open tab in both. Adding or removing items ends in rebuildTabs(), which deletes the buttons
 * and makes new ones from the items. A click goes through handleClick() to setSelectedIndex() and
 * then out as sidebarSelectionChanged(); a caller that sets the index directly gets no signal.
 */
#include "src/documents/sidebar/vxsidebarlistview.h"

#include "src/documents/sidebar/vxsidebartabitem.h"
#include "src/documents/sidebar/vxsidebarwidgets.h"

#include "common/foundation/utilities.h"

#include <QLinearGradient>
#include <QPainter>

VXSidebarListView::VXSidebarListView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebarListView"));
    setFocusPolicy(Qt::NoFocus);
    resize(StripWidth, 400);
}

VXSidebarTabItem *VXSidebarListView::tabItemWithIdentifier(const QString &identifier) const
{
    for (VXSidebarTabItem *item : m_buttonDefnList)
        if (item->identifier().compare(identifier, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

VXSidebarTabItem *VXSidebarListView::selectedTabItem() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_buttonDefnList.size())
        return nullptr;
    return m_buttonDefnList[m_selectedIndex];
}

void VXSidebarListView::addTabItem(VXSidebarTabItem *item)
{
    if (!item)
        return;
    // Parenting hands the item to the strip, so it is deleted with the strip even if
    // removeAllTabItems() is never called.
    item->setParent(this);
    m_buttonDefnList.append(item);
    rebuildTabs();
}

void VXSidebarListView::addTabItemsFromArray(const QList<VXSidebarTabItem *> &items)
{
    for (VXSidebarTabItem *item : items) {
        if (item) {
            item->setParent(this);
            m_buttonDefnList.append(item);
        }
    }
    // One rebuild serves the whole array; null entries have been left out, so they take no index.
    rebuildTabs();
}

void VXSidebarListView::removeAllTabItems()
{
    // The list is emptied before the rebuild and the items are deleted last, so neither the
    // buttons nor selectedTabItem() can reach an item that is going away.
    const QList<VXSidebarTabItem *> items = std::exchange(m_buttonDefnList, {});
    m_selectedIndex = -1;
    rebuildTabs();
    qDeleteAll(items);
}

void VXSidebarListView::setSelectedIndex(int index)
{
    // A stored or handed-in index beyond the tabs would name a tab that is not there.
    if (index < -1 || index >= m_buttonDefnList.size())
        return;
    for (VXSidebarButton *button : std::as_const(m_controlList))
        button->setChecked(false);
    // Asking for the open tab again leaves all buttons off, because the next line closes it: with
    // tab 1 open, index 1 stores -1.
    if (index != -1 && index != m_selectedIndex && index < m_controlList.size())
        m_controlList[index]->setChecked(true);
    m_selectedIndex = m_selectedIndex == index ? -1 : index;
}

void VXSidebarListView::rebuildTabs()
{
    for (VXSidebarButton *button : std::as_const(m_controlList))
        delete button;
    m_controlList.clear();
    // The selected index survives a rebuild, so appending tabs keeps the open one on. Buttons copy
    // the item's image and texts here; a later change to an item shows only after another rebuild.
    for (qsizetype i = 0; i < m_buttonDefnList.size(); ++i) {
        VXSidebarTabItem *item = m_buttonDefnList[i];
        auto *button = new VXSidebarButton(this);
        button->setObjectName(QStringLiteral("sidebarButton_") + item->identifier());
        // Tab 0 sits at y 20 and tab 2 at 20 + 35 * 2 = 90; a height of 33 leaves a gap of 2. The
        // x of -2 lets the strip clip the button's left edge.
        button->setGeometry(rect().x() - 2, 20 + 35 * int(i), 40, 33);
        button->setIcon(item->image());
        button->setToolTip(item->toolTip());
        button->setAccessibleName(item->identifier());
        button->setChecked(i == m_selectedIndex);
        connect(button, &VXSidebarButton::clicked, this, [this, button] { handleClick(button); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        m_controlList.append(button);
    }
}

void VXSidebarListView::handleClick(VXSidebarButton *button)
{
    const int index = int(m_controlList.indexOf(button));
    setSelectedIndex(index);
    // The click's own toggle is undone by the selection: only the open tab's button is on.
    for (qsizetype i = 0; i < m_controlList.size(); ++i)
        m_controlList[i]->setChecked(i == m_selectedIndex);
    emit sidebarSelectionChanged();
}

void VXSidebarListView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor start(0xee, 0xee, 0xee);
    const QColor end = RQUtil_IsYosemiteOrLater() ? start : QColor(0xbb, 0xbb, 0xbb);
    QLinearGradient gradient(1, 0, width(), 0);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    painter.fillRect(QRectF(1, 0, width() - 1, height()), gradient);
    painter.fillRect(QRectF(0, 0, 1, height()), QColor(0x88, 0x88, 0x88));
}
