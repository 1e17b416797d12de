/*
 * Decides which find pane a find command reaches. A document window gets its own docked pane, one
 * floating window is shared by the rest, and the menu's proxy picks between them at the moment a
 * command runs, so the menu items keep no target of their own. The edit window that was active
 * last is remembered through an application-wide event filter. That lets the floating window,
 * which takes the activation for itself when it opens, still find the document behind it.
 */
#include "src/documents/find/textfinderpanel.h"

#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"

#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/windowframe.h"
#include "widgets/windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

// Calling this again for the same window answers the existing finder and adds no second dock. A
// null window gives null.
TextFinderView *installDocumentFindPane(VXEditWindow *window)
{
    if (!window || window->finder())
        return window ? window->finder() : nullptr;
    auto *dock = new QDockWidget(vx::localized(QStringLiteral("Find")), window);
    dock->setObjectName(QStringLiteral("findPaneDock"));
    dock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    auto *finder = new TextFinderView(dock);
    // Ties the pane to this window's text. Without it the pane would search whichever edit window
    // was active last.
    finder->setAssociatedTextView(window->mainTextView());
    dock->setWidget(finder);
    window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    window->setFinder(finder);
    return finder;
}

TextFinderPanel &TextFinderPanel::shared()
{
    // The panel is made on the heap and not deleted here, so no widget is destroyed during static
    // destruction, after the application object has gone.
    static TextFinderPanel *panel = new TextFinderPanel;
    return *panel;
}

TextFinderPanel::TextFinderPanel()
    : QWidget(nullptr, Qt::Tool)
    , m_finder(new TextFinderView(this))
{
    setObjectName(QStringLiteral("TextFinderPanel"));
    setWindowTitle(vx::localized(QStringLiteral("Find")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_finder);
    resize(520, 360);
    // The frame the window was left with (under frameAutosaveKey()), or a free place.
    WindowPlacement::keep(this, QStringLiteral("TextFinderPanel"));
}

// The name must stay the same as the one the constructor hands to WindowPlacement::keep(), or the
// key no longer leads to this window's frame.
QString TextFinderPanel::frameAutosaveKey()
{
    return vx::WindowFrame::key(QStringLiteral("TextFinderPanel"));
}

void TextFinderPanel::showFindPanel()
{
    show();
    raise();
    activateWindow();
    // Also selects the old find text, so typing replaces it.
    m_finder->setFocusOnSearch(true);
}

namespace
{

// The edit window that was key last; it stays the main window while a panel is key.
QPointer<VXEditWindow> &lastKeyEditWindow()
{
    // A QPointer becomes null when its window is deleted, so a closed document cannot leave a
    // dangling pointer behind.
    static QPointer<VXEditWindow> window;
    return window;
}

// Leaves the remembered window alone when the active one is a panel, a dialog or nothing, which is
// what keeps the document behind a find window reachable.
void noteKeyWindow()
{
    if (auto *window = qobject_cast<VXEditWindow *>(QApplication::activeWindow()))
        lastKeyEditWindow() = window;
}

} // namespace

NewTextFinderProxy &NewTextFinderProxy::shared()
{
    static NewTextFinderProxy proxy;
    return proxy;
}

NewTextFinderProxy::NewTextFinderProxy()
{
    // Made with the first Find menu, so before any window could be key.
    noteKeyWindow();
    // A filter on the application object sees the events of the widgets too, so new edit windows
    // need no registration.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool NewTextFinderProxy::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        if (auto *window = qobject_cast<VXEditWindow *>(watched))
            lastKeyEditWindow() = window;
    // The event is only observed. Answering true here would keep the activation from reaching its
    // window.
    return QObject::eventFilter(watched, event);
}

VXEditWindow *NewTextFinderProxy::mainEditWindow()
{
    // Makes sure the proxy exists, and with it the event filter, even if no Find menu was built
    // yet.
    shared();
    noteKeyWindow();
    VXEditWindow *window = lastKeyEditWindow();
    // A window that is closed but not deleted is still remembered, so a hidden one counts as none.
    return window && window->isVisible() ? window : nullptr;
}

// An edit window without a finder also ends up at the shared panel. The panel is created here if
// need be, so even validating a menu item can build it, though it stays hidden.
TextFinderView *NewTextFinderProxy::finderObject() const
{
    // The shared find window's own commands stay its own while it is key.
    if (VXEditWindow *window = VXEditWindow::keyEditWindow(); window && window->finder())
        return window->finder();
    return TextFinderPanel::shared().finder();
}

QTextEdit *NewTextFinderProxy::textObjectToSearchIn() const
{
    QWidget *window = QApplication::activeWindow();
    return window ? qobject_cast<VXTextView *>(window->focusWidget()) : nullptr;
}

void NewTextFinderProxy::perform(TextFinderView::Action action)
{
    if (TextFinderView *finder = finderObject())
        finder->perform(action);
}

bool NewTextFinderProxy::validateAction(TextFinderView::Action action) const
{
    TextFinderView *finder = finderObject();
    return finder && finder->validateAction(action);
}

void NewTextFinderProxy::showFindPanel()
{
    TextFinderPanel::shared().showFindPanel();
}

void NewTextFinderProxy::showFindInterface()
{
    VXEditWindow *window = VXEditWindow::keyEditWindow();
    TextFinderView *finder = window ? window->finder() : nullptr;
    if (!finder) {
        showFindPanel();
        return;
    }
    // The sidebar's search tab is the finder of a window with a sidebar.
    if (VXSidebar *sidebar = window->sidebar(); sidebar && sidebar->finder() == finder) {
        sidebar->openTabAtIndex(1);
        sidebar->setFocusOnSearch(true);
        return;
    }
    // Walks from the finder up to the window and opens each dock on the way. The pane starts in a
    // hidden dock, so the focus is moved only after this loop.
    for (QWidget *up = finder; up && up != window; up = up->parentWidget()) {
        if (auto *dock = qobject_cast<QDockWidget *>(up)) {
            dock->show();
            dock->raise();
        }
    }
    finder->setFocusOnSearch(true);
}

QMenu *NewTextFinderProxy::addFindMenu(QMenu *editMenu)
{
    QMenu *menu = editMenu->addMenu(vx::localized(QStringLiteral("Find")));
    menu->setObjectName(QStringLiteral("findMenu"));
    // The proxy is the connection's context object and each slot calls one of its methods, so the
    // finder is looked up on triggering, not when the menu is built.
    auto add = [this, menu](const char *name, const QString &title, const QKeySequence &shortcut,
                   auto &&slot) {
        QAction *item = menu->addAction(title);
        item->setObjectName(QString::fromLatin1(name));
        item->setShortcut(shortcut);
        connect(item, &QAction::triggered, this, slot);
        return item;
    };
    using View = TextFinderView;
    // Lists the commands that depend on a target, a selection or a find text. The two commands
    // that open a find interface and the one that reads the find clipboard are left out and stay
    // enabled.
    QList<std::pair<QAction *, View::Action>> validated;
    add("showFindInterface", vx::localized(QStringLiteral("Find\u2026")), QKeySequence::Find,
        [this] { showFindInterface(); });
    validated.append({ add("findNext", vx::localized(QStringLiteral("Find Next")),
                           QKeySequence::FindNext, [this] { findNext(); }),
        View::FindNext });
    validated.append({ add("findPrevious", vx::localized(QStringLiteral("Find Previous")),
                           QKeySequence::FindPrevious, [this] { findPrevious(); }),
        View::FindPrevious });
    validated.append(
        { add("takeFindStringFromSelection",
              vx::localized(QStringLiteral("Use Selection for Find")),
              QKeySequence(Qt::CTRL | Qt::Key_E), [this] { takeFindStringFromSelection(); }),
            View::TakeFindStringFromSelection });
    add("takeFindStringFromFindClipboard", vx::localized(QStringLiteral("Use Find Clipboard")),
        QKeySequence(), [this] { takeFindStringFromFindClipboard(); });
    validated.append({ add("jumpToSelection", vx::localized(QStringLiteral("Jump to Selection")),
                           QKeySequence(Qt::CTRL | Qt::Key_J), [this] { jumpToSelection(); }),
        View::JumpToSelection });
    menu->addSeparator();
    validated.append({ add("replace", vx::localized(QStringLiteral("Replace")), QKeySequence(),
                           [this] { replace(); }),
        View::Replace });
    validated.append(
        { add("replaceAndFind", vx::localized(QStringLiteral("Replace && Find")),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G), [this] { replaceAndFind(); }),
            View::ReplaceAndFind });
    validated.append(
        { add("replaceAndFindPrevious", vx::localized(QStringLiteral("Replace && Find Previous")),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_G),
              [this] { replaceAndFindPrevious(); }),
            View::ReplaceAndFindPrevious });
    validated.append({ add("replaceAll", vx::localized(QStringLiteral("Replace All")),
                           QKeySequence(), [this] { replaceAll(); }),
        View::ReplaceAll });
    menu->addSeparator();
    add("showFindPanel", vx::localized(QStringLiteral("Find Panel\u2026")), QKeySequence(),
        [this] { showFindPanel(); });
    // The list is copied into the lambda because it outlives this call. It holds plain pointers to
    // items owned by the sub-menu, which is itself a child of editMenu.
    auto validate = [this, validated] {
        for (const auto &[item, action] : validated)
            item->setEnabled(validateAction(action));
    };
    connect(menu, &QMenu::aboutToShow, this, validate);
    connect(editMenu, &QMenu::aboutToShow, this, validate);
    // Shortcuts work while the menus are closed; a command that cannot run then beeps.
    auto enableAll = [validated] {
        for (const auto &[item, action] : validated)
            item->setEnabled(true);
    };
    connect(menu, &QMenu::aboutToHide, this, enableAll);
    connect(editMenu, &QMenu::aboutToHide, this, enableAll);
    return menu;
}
