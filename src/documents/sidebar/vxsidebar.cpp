/*
 * Keeps a strip of tabs, a panel and the text editor beside them in step. Opening or toggling a
 * tab changes the strip's selection and then runs changeViews, which tells the controllers of the
 * previous and the selected tab, swaps or cross-fades their views and divides the width between
 * editor and panel. Fades and resizes outlast the call that starts them, so a new one first runs
 * its predecessor to the end. The division of the width is skipped while the editor's view or the
 * panel container is not set.
 */
#include "src/documents/sidebar/vxsidebar.h"

#include "src/documents/find/regexbuildersidebar.h"
#include "src/documents/find/textfindersidebar.h"
#include "src/documents/palette/cleanerpalette.h"
#include "src/documents/sidebar/sidebartabitemprotocol.h"
#include "src/documents/sidebar/vxsidebarlistview.h"
#include "src/documents/sidebar/vxsidebartabitem.h"

#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "widgets/autoresizing.h"
#include "widgets/colorutilities.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>

namespace
{

// The width of a panel whose view was given none: a sidebar's, unless its controls need more.
constexpr int DefaultPanelWidth = 240;

// The width a tab's view asks for: the size it was given, else the panel width its controls
// allow.
int ownWidth(const QWidget *view)
{
    // Qt sets WA_Resized once a widget has been given an explicit size. Without it the largest of
    // three widths wins: a view whose controls need 300 gets 300, one that needs 180 gets 240.
    if (view->testAttribute(Qt::WA_Resized))
        return view->width();
    return std::max({ DefaultPanelWidth, view->minimumSizeHint().width(), view->minimumWidth() });
}

// Runs an animation that is under way to its end, so its views are where it was taking them.
void finish(QAbstractAnimation *animation)
{
    // Jumping to the end rather than stopping applies the end values and still emits finished,
    // which the cross-fade relies on to hide its old view and drop the opacity effects.
    if (animation && animation->state() == QAbstractAnimation::Running)
        animation->setCurrentTime(animation->totalDuration());
}

} // namespace

VXSidebar::VXSidebar(QObject *parent)
    : QObject(parent)
    , m_listView(new VXSidebarListView)
    , m_contentsView(new QWidget)
{
    m_contentsView->setObjectName(QStringLiteral("sidebarContentsView"));
    // Panels keep their width while the container opens and closes around them; only their
    // height follows the window.
    Autoresizing::setAutoresizingMask(m_contentsView, Autoresizing::HeightSizable);
    Autoresizing::setAutoresizesSubviews(m_contentsView, true);
    m_colorValues = {
        { QStringLiteral("sidebarGradientStart"), QStringLiteral("#eeeeee") },
        { QStringLiteral("sidebarGradientEnd"), QStringLiteral("#bbbbbb") },
        { QStringLiteral("sidebarBorderEdge"), QStringLiteral("#888888") },
        { QStringLiteral("sidebarButtonEdge"), QStringLiteral("#888888") },
        { QStringLiteral("sidebarButtonFill"), QStringLiteral("#f0f0f0") },
        { QStringLiteral("sidebarBackgroundFill"), QStringLiteral("#f0f0f0") },
    };
    connect(m_listView, &VXSidebarListView::sidebarSelectionChanged, this,
        &VXSidebar::sidebarSelectionChanged);
    // The contents view starts closed.
    m_contentsView->resize(0, m_contentsView->height());
}

VXSidebar::~VXSidebar()
{
    finish(m_crossFade);
    finish(m_resize);
    // Views a window never took in are still the sidebar's.
    if (m_listView && !m_listView->parent())
        delete m_listView;
    if (m_contentsView && !m_contentsView->parent())
        delete m_contentsView.data();
}

void VXSidebar::setAssociatedTextView(QObject *textView)
{
    // Kept as well as passed on, so that addTab can hand it to controllers that arrive later.
    m_associatedTextView = textView;
    for (VXSidebarTabItem *item : m_listView->tabItems())
        if (SidebarTabItemProtocol *controller = item->controller())
            controller->setAssociatedTextView(textView);
}

void VXSidebar::makeTextEditingTabs()
{
    addCleanerListTab();
    addSearchTab();
    addRegexBuilderTab();
}

CleanerPalette *VXSidebar::addCleanerListTab()
{
    auto *palette = new CleanerPalette;
    addTab(QStringLiteral("list"), QStringLiteral("sb_list"), palette,
        vx::localized(QStringLiteral("Cleaner List")));
    m_cleanerList = palette;
    return palette;
}

TextFinderSidebar *VXSidebar::addSearchTab()
{
    auto *finder = new TextFinderSidebar;
    addTab(QStringLiteral("search"), QStringLiteral("sb_search"), finder,
        vx::localized(QStringLiteral("Find")));
    m_finder = finder;
    return finder;
}

RegexBuilderSidebar *VXSidebar::addRegexBuilderTab()
{
    // No member keeps the builder, unlike the cleaner list and the finder; it is reached through
    // the returned pointer or its tab item.
    auto *builder = new RegexBuilderSidebar;
    addTab(QStringLiteral("regex_builder"), QStringLiteral("sb_beaker"), builder,
        vx::localized(QStringLiteral("Regular Expression Builder")));
    return builder;
}

TextFinderView *VXSidebar::finder() const
{
    return m_finder;
}

void VXSidebar::setFinder(TextFinderView *finder)
{
    m_finder = finder;
}

VXSidebarTabItem *VXSidebar::addTab(const QString &identifier, const QString &imageName,
    QObject *controller, const QString &toolTip)
{
    auto *protocol = dynamic_cast<SidebarTabItemProtocol *>(controller);
    // The controller belongs to the sidebar from the call on, even when it is refused, so a caller
    // must not use its pointer after a null result.
    if (!protocol) {
        vx::log("A sidebar tab needs a tab controller: %@", identifier);
        delete controller;
        return nullptr;
    }
    QWidget *view = protocol->view();
    if (view) {
        // Sized now, while its own width is still its own: a window-less widget is as large
        // as a window until someone sizes it.
        const int width = ownWidth(view);
        // The explicit hide keeps the view from appearing along with m_contentsView; changeViews
        // shows it when its tab opens.
        view->hide();
        view->setParent(m_contentsView);
        view->resize(width, m_contentsView->height());
        Autoresizing::setAutoresizingMask(view, Autoresizing::HeightSizable);
    }
    // May still be null here; setAssociatedTextView reaches this controller again once a text view
    // is set.
    protocol->setAssociatedTextView(m_associatedTextView);
    auto *item = new VXSidebarTabItem(VXSidebarTabItem::bundleImage(imageName), imageName);
    item->setIdentifier(identifier);
    item->setToolTip(toolTip);
    item->setView(view);
    item->setObject(controller);
    addTabItem(item);
    return item;
}

// Only puts the item in the strip. Unlike addTab, it does not size the item's view or give its
// controller the text view; changeViews moves the view into the panel on first opening.
void VXSidebar::addTabItem(VXSidebarTabItem *item)
{
    m_listView->addTabItem(item);
}

void VXSidebar::toggleTabAtIndex(int index)
{
    // -1 is let through as the index that stands for no open tab.
    if (index < -1 || index >= m_listView->tabCount())
        return;
    m_listView->setSelectedIndex(index);
    changeViews();
}

void VXSidebar::openTabAtIndex(int index)
{
    if (index < -1 || index >= m_listView->tabCount())
        return;
    // Selecting the open tab again is how toggleTabAtIndex closes it, so that case is left out
    // here.
    if (m_listView->selectedIndex() != index) {
        m_listView->setSelectedIndex(index);
        changeViews();
    }
}

void VXSidebar::openTabAtIndexWithNoAnimation(int index)
{
    const bool animate = m_useAnimation;
    m_useAnimation = false;
    openTabAtIndex(index);
    // The layout has already run inside openTabAtIndex, so the flag can go back at once, to its
    // former value rather than to true.
    m_useAnimation = animate;
}

int VXSidebar::currentTabIndex() const
{
    return m_listView->selectedIndex();
}

qsizetype VXSidebar::tabCount() const
{
    return m_listView->tabCount();
}

void VXSidebar::setFocusOnSearch(bool focus)
{
    if (m_activeTabItem)
        if (SidebarTabItemProtocol *controller = m_activeTabItem->controller())
            controller->setFocusOnSearch(focus);
}

QString VXSidebar::hexColorStringForPart(const QString &part) const
{
    const auto found = m_colorValues.constFind(part);
    if (found != m_colorValues.constEnd())
        return *found;
    vx::log("cannot match color to partName:%@", part);
    return QStringLiteral("error");
}

QColor VXSidebar::colorForPart(const QString &part) const
{
    return RQColor::colorWithHexString(hexColorStringForPart(part));
}

void VXSidebar::makeLeftSidebar()
{
    m_listView->rebuildTabs();
    changeViews();
}

void VXSidebar::delayedRemoveFromSuperview(QWidget *view)
{
    // The selected tab decides, not the active item. Any other view is hidden and detached but not
    // deleted, and changeViews takes a tab's view back in when that tab opens again.
    VXSidebarTabItem *selected = m_listView->selectedTabItem();
    if (!view || (selected && selected->view() == view))
        return;
    view->hide();
    view->setParent(nullptr);
}

void VXSidebar::changeViews()
{
    QWidget *oldView = nullptr;
    if (m_activeTabItem) {
        if (SidebarTabItemProtocol *controller = m_activeTabItem->controller())
            controller->tabItemDidDeactivate();
        oldView = m_activeTabItem->view();
    }
    QWidget *newView = nullptr;
    if (VXSidebarTabItem *item = m_listView->selectedTabItem()) {
        newView = item->view();
        if (newView) {
            // The view can be outside the panel after delayedRemoveFromSuperview, or when its item
            // came through addTabItem. setParent hides a widget, so the view has to be shown
            // afterwards.
            if (newView->parentWidget() != m_contentsView)
                newView->setParent(m_contentsView);
            // A view must not be cross-faded with itself: the end of the fade hides the old view,
            // which would be the one just opened.
            if (!oldView || oldView == newView)
                newView->show();
            else
                crossFadeView(oldView, newView);
        }
        m_activeTabItem = item;
        if (SidebarTabItemProtocol *controller = item->controller())
            controller->tabItemDidActivate();
    }

    QWidget *adjacent = m_sbAdjacentView;
    QWidget *container = m_sbContainerView;
    if (adjacent && container) {
        // Must come before the geometries are read; otherwise the new layout would start from
        // frames caught halfway, and two animations would move the same views.
        finish(m_resize);
        QRect a = adjacent->geometry();
        QRect c = container->geometry();
        const int stripWidth = m_sbListView ? m_sbListView->width() : 0;
        if (newView) {
            const int width = ownWidth(newView);
            c.setWidth(width);
            // The view and m_contentsView take their final width at once while only the container
            // around them is animated, so the panel's controls are not laid out again at each
            // step.
            newView->setGeometry(0, 0, width, c.height());
            m_contentsView->setGeometry(0, 0, width, c.height());
        } else {
            c.setWidth(0);
        }
        const QWidget *content
            = adjacent->parentWidget() ? adjacent->parentWidget() : adjacent->window();
        // The editor gets what the strip and the panel leave: of 1000, with a strip of 30 and a
        // panel of 240, it gets 730, and the container then starts at 730 for an editor at x 0.
        // With the panel closed it gets 970. In a parent of 200 the result would be -70, so it is
        // held at 0.
        a.setWidth(std::max(0, content->width() - stripWidth - c.width()));
        c.moveLeft(a.x() + a.width());
        if (m_useAnimation) {
            auto *group = new QParallelAnimationGroup(this);
            group->setObjectName(QStringLiteral("sidebarResize"));
            for (auto [view, frame] : { std::pair { adjacent, a }, std::pair { container, c } }) {
                auto *move = new QPropertyAnimation(view, "geometry", group);
                move->setDuration(ResizeMilliseconds);
                // No start value is set, so each animation begins at the geometry its view has
                // when the group starts.
                move->setEndValue(frame);
                group->addAnimation(move);
            }
            m_resize = group;
            group->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            adjacent->setGeometry(a);
            container->setGeometry(c);
        }
    }
    // With no panel to work in, the keyboard goes back to the text. The associated object need not
    // be a widget, and then the focus stays where it is.
    if (!newView)
        if (auto *textView = qobject_cast<QWidget *>(m_associatedTextView.data()))
            textView->setFocus(Qt::OtherFocusReason);
    // With animation on, this goes out as the resize starts, so receivers can still read the old
    // frames; without it the new geometry is already set.
    emit sidebarResized();
}

void VXSidebar::crossFadeView(QWidget *oldView, QWidget *newView)
{
    // Has to run before the new view is shown. When the user goes from A to B and straight back to
    // A, ending the first fade hides A, and the show() below brings it back.
    finish(m_crossFade);
    // Runs after this function has returned when the fade is animated, so it holds guarded
    // pointers by value: either view may be destroyed in the meantime. Removing the effects lets
    // the views paint directly again.
    auto settle = [old = QPointer<QWidget>(oldView), shown = QPointer<QWidget>(newView)] {
        if (old) {
            old->hide();
            old->setGraphicsEffect(nullptr);
        }
        if (shown)
            shown->setGraphicsEffect(nullptr);
    };
    newView->show();
    newView->raise();
    if (!m_useAnimation) {
        settle();
        return;
    }
    auto *group = new QParallelAnimationGroup(this);
    group->setObjectName(QStringLiteral("sidebarCrossFade"));
    // The old view goes from 1.0 to 0.0 and the new one from 0.0 to 1.0. After 50 of the 200
    // milliseconds they stand at 0.75 and 0.25.
    for (auto [view, from] : { std::pair { oldView, 1.0 }, std::pair { newView, 0.0 } }) {
        auto *effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(from);
        view->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", group);
        fade->setDuration(CrossFadeMilliseconds);
        fade->setStartValue(from);
        fade->setEndValue(1.0 - from);
        group->addAnimation(fade);
    }
    connect(group, &QAbstractAnimation::finished, this, settle);
    m_crossFade = group;
    // The group deletes itself when it stops, which clears the guarded m_crossFade; finish()
    // accepts that null.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}
