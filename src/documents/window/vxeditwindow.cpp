/*
 * Builds a main window around a text view and leaves room at the right for a sidebar that is made
 * only on request. The constructor lays out three containers side by side; setupSidebar then
 * creates the sidebar, connects it to the text view and places its views in them. The sidebar and
 * the find pane are held through guarded pointers, so they read as null before they are set and
 * after they are destroyed. Menu items for the tabs depend on the sidebar, so setupSidebar or
 * setSidebar has to come before addSidebarMenuItems.
 */
#include "src/documents/window/vxeditwindow.h"

#include "src/documents/find/textfinderview.h"
#include "src/documents/sidebar/vxsidebar.h"
#include "src/documents/sidebar/vxsidebarlistview.h"
#include "src/documents/sidebar/vxsidebarwidgets.h"
#include "src/documents/textview/vxtextview.h"

#include "platform/core/stringstable.h"
#include "widgets/autoresizing.h"
#include "widgets/viewplacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

VXEditWindow::VXEditWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_textView(new VXTextView(this))
    , m_spinner(new QProgressBar(this))
{
    m_textView->setObjectName(QStringLiteral("mainTextView"));

    // The editor takes every width change; the sidebar's containers keep theirs at the right.
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("windowContentView"));
    const QSize size(640, 480);
    const int strip = VXSidebarListView::StripWidth;
    content->resize(size);
    m_editorContainer = new QWidget(content);
    m_editorContainer->setObjectName(QStringLiteral("editorContainer"));
    // The three rectangles fill the 640 pixels exactly: for a strip of width s, the editor takes
    // 640 - s, the panel starts there with width 0, and the strip takes the last s. Changing one
    // means changing its neighbours.
    m_editorContainer->setGeometry(0, 0, size.width() - strip, size.height());
    auto *editorLayout = new QVBoxLayout(m_editorContainer);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addWidget(m_textView);
    m_sbContentsContainer = new VXSidebarContainerView(content);
    m_sbContentsContainer->setObjectName(QStringLiteral("sbContentsContainer"));
    m_sbContentsContainer->setGeometry(size.width() - strip, 0, 0, size.height());
    m_sbListContainer = new QWidget(content);
    m_sbListContainer->setObjectName(QStringLiteral("sbListContainer"));
    m_sbListContainer->setGeometry(size.width() - strip, 0, strip, size.height());
    using namespace Autoresizing;
    setAutoresizingMask(m_editorContainer, WidthSizable | HeightSizable);
    setAutoresizingMask(m_sbContentsContainer, MinXMargin | HeightSizable);
    setAutoresizingMask(m_sbListContainer, MinXMargin | HeightSizable);
    setAutoresizesSubviews(content, true);
    setCentralWidget(content);

    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->setMaximumWidth(80);
    m_spinner->setTextVisible(false);
    m_spinner->hide();
    statusBar()->addPermanentWidget(m_spinner);
    m_textView->setProgressIndicator(m_spinner);
    resize(size);
}

// Can be called again: while a sidebar is set it is returned as it is, even if it came from
// setSidebar.
VXSidebar *VXEditWindow::setupSidebar()
{
    if (m_sidebar)
        return m_sidebar;
    auto *sidebar = new VXSidebar(this);
    sidebar->setAssociatedTextView(m_textView);
    sidebar->setSbAdjacentView(m_editorContainer);
    sidebar->setSbContainerView(m_sbContentsContainer);
    sidebar->setSbListView(m_sbListContainer);
    sidebar->makeTextEditingTabs();
    setSidebar(sidebar);
    // The finder is asked for only after the text-editing tabs are made, as it is the pane of one
    // of them.
    setFinder(sidebar->finder());
    placeView(m_sbListContainer, sidebar->listView());
    QWidget *contents = sidebar->contentsView();
    contents->setParent(m_sbContentsContainer);
    contents->setGeometry(0, 0, 0, m_sbContentsContainer->height());
    Autoresizing::setAutoresizesSubviews(m_sbContentsContainer, true);
    // Qt hides a widget when its parent is changed, so it must be shown again, even at width 0.
    contents->show();
    return sidebar;
}

// Adds nothing when no sidebar is set at the time of the call. Later tabs get no item, since the
// menu is filled once.
void VXEditWindow::addSidebarMenuItems(QMenu *menu)
{
    struct Tab {
        const char *name;
        const char *title;
        Qt::Key key;
    };
    // The position in this table is the tab's index in the sidebar, so the order must match that
    // of the tabs. If the sidebar has two tabs, only the first two entries are used.
    static const Tab tabs[] = {
        { "toggleCleanerList", "Cleaner List", Qt::Key_1 },
        { "toggleFindBar", "Find", Qt::Key_2 },
        { "toggleRegexBuilder", "Regular Expression Builder", Qt::Key_3 },
    };
    QList<QAction *> items;
    for (int index = 0; index < int(std::size(tabs)); ++index) {
        if (!m_sidebar || index >= m_sidebar->tabCount())
            break;
        QAction *item = menu->addAction(vx::localized(QString::fromLatin1(tabs[index].title)));
        item->setObjectName(QString::fromLatin1(tabs[index].name));
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | tabs[index].key));
        item->setCheckable(true);
        // The sidebar may be gone by the time the item is chosen, so the pointer is checked again.
        connect(item, &QAction::triggered, this, [this, index] {
            if (m_sidebar)
                m_sidebar->toggleTabAtIndex(index);
        });
        items.append(item);
    }
    // Triggering a checkable item flips its mark by itself, and tabs can change without the menu.
    // The marks are therefore set from the sidebar's current tab each time the menu is about to
    // open.
    connect(menu, &QMenu::aboutToShow, this, [this, items] {
        for (qsizetype i = 0; i < items.size(); ++i)
            items[i]->setChecked(m_sidebar && m_sidebar->currentTabIndex() == i);
    });
}

TextFinderView *VXEditWindow::finder() const
{
    return m_finder;
}

void VXEditWindow::setFinder(TextFinderView *finder)
{
    m_finder = finder;
}

// The cast also gives null when no window is active or the active one is of another kind, such as
// a dialog, so callers must check.
VXEditWindow *VXEditWindow::keyEditWindow()
{
    return qobject_cast<VXEditWindow *>(QApplication::activeWindow());
}

// The handler is asked on each close event. Ignoring the event is what keeps the window open;
// without a handler the window closes as usual.
void VXEditWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeHandler && !m_closeHandler()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
