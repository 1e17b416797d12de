/*
 * Builds the application's menus on a menu bar and adjusts them afterwards. populate() comes
 * first: it creates the menus, connects their items and puts number tags on those that must be
 * found again. updateAppMenus(), addDebugMenu() and removeDebugMenu() later look items up by these
 * tags rather than by title, so a translated title does not matter to them. The Develop menu is
 * made with the others but stays off the bar until addDebugMenu() inserts it. The list of document
 * windows is rebuilt whenever the Window menu is about to open.
 */
#include "src/app/appmenus.h"

#include "common/foundation/menuutilities.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "src/app/appcomponents.h"
#include "src/app/appcontroller.h"
#include "src/app/defaultpreferences.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace AppMenus
{

namespace
{

    using MenuUtilities::setTag;

    // Dynamic property that marks the entries listDocumentWindows() adds, its separator included,
    // so that the next opening can clear just those and leave the fixed items of the Window menu
    // alone.
    constexpr const char *DocumentWindowItem = "vxDocumentWindowItem";

    // Adds an item whose action runs on the controller.
    template <typename Slot>
    QAction *addItem(QMenu *menu, const QString &title, AppController &controller, Slot slot,
        const QKeySequence &shortcut = QKeySequence(), int tag = 0)
    {
        QAction *action = menu->addAction(title);
        // The controller is the connection's receiver, so Qt drops the connection when the
        // controller is destroyed.
        QObject::connect(action, &QAction::triggered, &controller, slot);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        if (tag)
            setTag(action, tag);
        return action;
    }

    // The item holds a copy of the key and hands it to visitWebAddress() when chosen, so the
    // address is looked up at that time and not while the menu is built.
    QAction *addWebItem(QMenu *menu, const QString &title, AppController &controller,
        const QString &key, int tag = 0)
    {
        QAction *action = menu->addAction(title);
        QObject::connect(action, &QAction::triggered, &controller,
            [&controller, key] { controller.visitWebAddress(key); });
        if (tag)
            setTag(action, tag);
        return action;
    }

    // Items that have no work of their own here.
    QAction *addInertItem(QMenu *menu, const QString &title)
    {
        return menu->addAction(title);
    }

    QMenu *addMenu(QMenuBar *menuBar, const QString &title, const QString &name, int tag = 0)
    {
        QMenu *menu = menuBar->addMenu(title);
        menu->setObjectName(name);
        // The tag goes on the menu's action, since that action is what the menu bar lists and what
        // findItem() returns; the menu is reached from it through menu().
        if (tag)
            setTag(menu->menuAction(), tag);
        return menu;
    }

    QAction *findItem(QMenuBar *menuBar, int tag)
    {
        return MenuUtilities::findMenuItemWithTag<QMenu>(menuBar, tag);
    }

    // Every item with the tag goes, not only the first.
    void removeItemWithTag(QMenuBar *menuBar, int tag)
    {
        // Several items may share a tag, as the two store items do, one in the application menu
        // and one under Help. The removal's result is tested as well, so an item that was found
        // but could not be removed ends the loop instead of repeating it forever.
        while (
            findItem(menuBar, tag) && MenuUtilities::removeMenuItemWithTag<QMenu>(menuBar, tag)) { }
    }

    // Lists the open document windows at the end of the Window menu, as the desktop's editors
    // do: the window the menu belongs to checked, and choosing one brings it to the front.
    void listDocumentWindows(QMenu *menu, QWidget *current, AppController &controller)
    {
        // actions() returns a copy of the list, so removing from the menu does not disturb the
        // loop. removeAction() takes the entry out at once, while deleteLater() leaves its
        // deletion to the event loop.
        for (QAction *item : menu->actions())
            if (item->property(DocumentWindowItem).toBool()) {
                menu->removeAction(item);
                item->deleteLater();
            }
        const std::shared_ptr<AppDocumentController> &documents = controller.components().documents;
        const QList<AppDocumentController::DocumentWindow> windows = documents
            ? documents->documentWindows()
            : QList<AppDocumentController::DocumentWindow>();
        if (windows.isEmpty())
            return;
        menu->addSeparator()->setProperty(DocumentWindowItem, true);
        for (const AppDocumentController::DocumentWindow &shown : windows) {
            QString name = shown.name;
            // A single ampersand in a menu title marks a mnemonic, so it is doubled: a document
            // named R&D.txt is added as R&&D.txt and shows as R&D.txt. The replacement works on a
            // copy, as the listed entry is const.
            QAction *item = menu->addAction(name.replace(u'&', QStringLiteral("&&")));
            item->setProperty(DocumentWindowItem, true);
            item->setCheckable(true);
            item->setChecked(shown.window == current);
            // The window may close between the opening of the menu and the choice; the guarded
            // pointer is then null and the item does nothing.
            const QPointer<QWidget> target = shown.window;
            QObject::connect(item, &QAction::triggered, menu, [target] {
                if (!target)
                    return;
                if (target->isMinimized())
                    target->showNormal();
                target->raise();
                target->activateWindow();
            });
        }
    }

} // namespace

// Expects an empty bar, as nothing already there is removed. The controller must outlive the
// menus, because the Window menu's handler keeps a reference to it. `documents` may be null.
void populate(QMenuBar *menuBar, AppController &c, AppDocumentController *documents)
{
    QMenu *app = addMenu(menuBar, QObject::tr("Ve&rmilox"), QStringLiteral("applicationMenu"));
    // The roles on About, Preferences and Quit let Qt move these items into the system's
    // application menu on macOS.
    addItem(app, QObject::tr("About Vermilox"), c, &AppController::showAboutPanel)
        ->setMenuRole(QAction::AboutRole);
    addItem(app, QObject::tr("Check for Updates…"), c, &AppController::checkForUpdates);
    addItem(app, QObject::tr("Update via App Store…"), c, &AppController::updateViaAppStore, {},
        AppStoreItemTag);
    app->addSeparator();
    addItem(app, QObject::tr("Preferences…"), c, &AppController::showPreferencePanel,
        QKeySequence(Qt::CTRL | Qt::Key_Comma))
        ->setMenuRole(QAction::PreferencesRole);
    app->addSeparator();
    addItem(app, QObject::tr("Start Vermilox Menu"), c, &AppController::launchVermiloxMenuApp);
    app->addSeparator();
    addItem(app, QObject::tr("Quit Vermilox"), c, &AppController::terminate, QKeySequence::Quit)
        ->setMenuRole(QAction::QuitRole);

    QMenu *file = addMenu(menuBar, QObject::tr("&File"), QStringLiteral("fileMenu"));
    addItem(file, QObject::tr("New"), c, &AppController::newDocument, QKeySequence::New);
    addItem(file, QObject::tr("New Rich Text Document"), c, &AppController::newRichTextDocument);
    addItem(file, QObject::tr("New Plain Text Document"), c, &AppController::newPlainTextDocument,
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    addItem(file, QObject::tr("New Cleaner"), c, &AppController::newCCDocument);
    file->addSeparator();
    // Without a documents library the File menu needs its own way to open and close. The window is
    // looked up when Close Window is chosen, so the item closes the window that holds the bar at
    // that moment.
    if (documents) {
        documents->addFileMenuItems(file);
    } else {
        addItem(file, QObject::tr("Open…"), c, &AppController::openDocument, QKeySequence::Open);
        QAction *close = file->addAction(QObject::tr("Close Window"));
        close->setShortcut(QKeySequence::Close);
        QObject::connect(close, &QAction::triggered, menuBar, [menuBar] {
            if (QWidget *window = menuBar->window())
                window->close();
        });
    }
    file->addSeparator();
    addItem(file, QObject::tr("Batch Cleaner…"), c, &AppController::showBatchCleanerPanel,
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));

    QMenu *customize = addMenu(
        menuBar, QObject::tr("C&ustomize"), QStringLiteral("customizeMenu"), CustomizeMenuTag);
    addItem(customize, QObject::tr("Cleaner Editor…"), c, &AppController::customizeEditor,
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    addItem(customize, QObject::tr("Edit Custom Cleaners…"), c, &AppController::editCustomCleaners,
        {}, EditCustomCleanersTag);
    addItem(customize, QObject::tr("Edit Groups…"), c, &AppController::editCustomGroups);
    addItem(customize, QObject::tr("Edit Personal Cleaner…"), c, &AppController::editZaRuvad);
    customize->addSeparator();
    addWebItem(customize, QObject::tr("Find More Cleaners…"), c, QStringLiteral("RECIPACKS_URL"));
    addItem(customize, QObject::tr("Show Support Folder"), c,
        &AppController::showSupportFolderInFinder);

    // Filled by the Develop menu's owner; shown only when the developer asks for it.
    QMenu *develop = new QMenu(vx::localized(QStringLiteral("Develop")), menuBar);
    // The menu is a child of the bar but is not added to it, so it exists unseen; addDebugMenu()
    // finds it by this object name among the bar's direct children.
    develop->setObjectName(DebugMenuName);
    addInertItem(develop, QObject::tr("Text Bucket"));
    addInertItem(develop, QObject::tr("Lorem Ipsum…"));
    addInertItem(develop, QObject::tr("URL Reference"));
    addInertItem(develop, QObject::tr("Test Crash Reporting"));
    develop->addSeparator();
    addItem(
        develop, QObject::tr("Check for Beta Updates…"), c, &AppController::checkForBetaUpdates);

    QMenu *window
        = addMenu(menuBar, QObject::tr("&Window"), QStringLiteral("windowMenu"), WindowMenuTag);
    QAction *minimize = window->addAction(QObject::tr("Minimize"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    QObject::connect(minimize, &QAction::triggered, menuBar, [menuBar] {
        if (QWidget *w = menuBar->window())
            w->showMinimized();
    });
    window->addSeparator();
    addItem(window, QObject::tr("Clipboard Workspace"), c, &AppController::showClipboardWorkspace);
    addItem(window, QObject::tr("Support…"), c, &AppController::showSupportPanel);
    // The open documents, listed afresh each time the menu opens.
    QObject::connect(window, &QMenu::aboutToShow, window,
        [window, menuBar, &c] { listDocumentWindows(window, menuBar->window(), c); });

    QMenu *help = addMenu(menuBar, QObject::tr("&Help"), QStringLiteral("helpMenu"));
    addItem(help, QObject::tr("Vermilox Help"), c, &AppController::showProductHelp,
        QKeySequence::HelpContents);
    addItem(help, QObject::tr("User Manual"), c, &AppController::showUserManual);
    addItem(help, QObject::tr("Regular Expression Reference"), c, &AppController::showRegExRef);
    addItem(help, QObject::tr("Release Notes"), c, &AppController::readProductReleaseNotes);
    help->addSeparator();
    addWebItem(help, QObject::tr("Product Page"), c, QStringLiteral("PRODUCTPAGE_URL"));
    addWebItem(help, QObject::tr("Web Site"), c, QStringLiteral("WEBSITE_URL"));
    addWebItem(help, QObject::tr("Forums"), c, QStringLiteral("FORUM_URL"));
    addWebItem(help, QObject::tr("Frequently Asked Questions"), c, QStringLiteral("FAQ_URL"));
    addWebItem(help, QObject::tr("Web Store"), c, QStringLiteral("WEBSTORE_URL"));
    addWebItem(help, QObject::tr("Send Feedback…"), c, QStringLiteral("FEEDBACK_URL"));
    addItem(help, QObject::tr("Report a Problem…"), c, &AppController::showFeedbackForm);
    help->addSeparator();
    addWebItem(help, QObject::tr("Follow on Twitter"), c, QStringLiteral("TWITTER_URL"));
    addWebItem(help, QObject::tr("Follow on Facebook"), c, QStringLiteral("FACEBOOK_URL"));
    addWebItem(help, QObject::tr("Other Social Media"), c, QStringLiteral("SOCIALMEDIA_URL"),
        CurrentSystemItemTag);
    addWebItem(
        help, QObject::tr("App Store Page"), c, QStringLiteral("APPSTORE_URL"), AppStoreItemTag);
    addWebItem(help, QObject::tr("Rate on iUseThis"), c, QStringLiteral("IUSETHIS_URL"),
        OldSystemItemTag1);
    addWebItem(help, QObject::tr("Rate on MacUpdate"), c, QStringLiteral("MACUPDATE_URL"),
        OldSystemItemTag2);
}

// Changes nothing on a null or empty bar. It can be called again on the same bar: items already
// removed are simply not found. The item tagged CurrentSystemItemTag is kept.
void updateAppMenus(QMenuBar *menuBar, const vx::UserDefaults &defaults)
{
    if (!menuBar || menuBar->actions().isEmpty())
        return;
    if (menuBar->actions().first()->menu()) {
        removeItemWithTag(menuBar, AppStoreItemTag);
        if (QAction *customize = findItem(menuBar, CustomizeMenuTag)) {
            if (QMenu *submenu = customize->menu()) {
                for (QAction *item : submenu->actions()) {
                    if (MenuUtilities::tagOf(item) == EditCustomCleanersTag
                        && defaults.boolForKey(AppDefaultPreferences::DeveloperModeKey))
                        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backslash));
                }
            }
        }
    }
    // This desktop is a current system: the items of older ones go.
    removeItemWithTag(menuBar, OldSystemItemTag1);
    removeItemWithTag(menuBar, OldSystemItemTag2);
}

void addDebugMenu(QMenuBar *menuBar)
{
    // An item with the Develop tag on the bar means the menu is shown already, so there is nothing
    // to insert.
    if (!menuBar || findItem(menuBar, DevelopMenuTag))
        return;
    // The Window menu is located among the bar's top-level items because insertAction() needs one
    // of the bar's own actions to insert before. If it or the Develop menu is absent, the bar
    // stays as it was.
    QAction *before = nullptr;
    for (QAction *item : menuBar->actions())
        if (MenuUtilities::tagOf(item) == WindowMenuTag)
            before = item;
    QMenu *develop = menuBar->findChild<QMenu *>(DebugMenuName, Qt::FindDirectChildrenOnly);
    if (!before || !develop)
        return;
    QAction *item = develop->menuAction();
    item->setText(vx::localized(QStringLiteral("&Develop")));
    setTag(item, DevelopMenuTag);
    menuBar->insertAction(before, item);
}

void removeDebugMenu(QMenuBar *menuBar)
{
    if (!menuBar)
        return;
    // removeAction() takes the item off the bar without deleting it; the menu remains a child of
    // the bar, ready for the next addDebugMenu().
    if (QAction *item = findItem(menuBar, DevelopMenuTag))
        menuBar->removeAction(item);
}

} // namespace AppMenus
