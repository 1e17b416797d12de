#include "apptestsupport.h"

#include "src/app/about/aboutcontroller.h"
#include "src/app/about/supportcontroller.h"
#include "src/app/appcontroller.h"
#include "src/app/documentsadapter.h"
#include "src/app/help/notescontroller.h"
#include "src/app/shellwindows.h"
#include "src/editor/window/editorwindow.h"
#include "tests/support/shortcutclashes.h"
#include "tests/support/spinuntil.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace
{

using apptest::LaunchedApp;

// The application with its real windows: the shell's, the documents' and the editor's.
class WindowKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppComponents components = launched.app().components();
        installShellWindows(components);
        components.documents = std::make_shared<DocumentsAdapter>(launched.app());
        launched.app().setComponents(std::move(components));
        launched.app().applicationDidFinishLaunching();
        LaunchedApp::settle();
    }

    static QWidget *activate(QWidget *window)
    {
        window->show();
        window->raise();
        QApplication::setActiveWindow(window);
        return window;
    }

    LaunchedApp launched { {}, false };
};

// Every window of the application answers each of its keys with one command: a key two
// commands answer (a menu of the window and one of the application's) runs neither.
TEST_F(WindowKeysTest, EveryWindowAnswersEachKeyWithOneCommand)
{
    AppController &app = launched.app();
    app.newDocument();
    app.showClipboardWorkspace();
    app.customizeEditor();
    app.showBatchCleanerPanel();
    app.showPreferencePanel();
    app.readProductReleaseNotes();
    app.showProductHelp();
    LaunchedApp::settle();
    QStringList checked;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle().isEmpty())
            continue;
        checked.append(window->windowTitle());
        EXPECT_EQ(vxtest::shortcutClashes(window), QStringList())
            << window->windowTitle().toStdString();
    }
    for (const char *title : { "Cleaner Editor", "Batch Cleaner", "Vermilox Release Notes",
             "Vermilox Help", "Clipboard Workspace" })
        EXPECT_TRUE(checked.contains(QString::fromUtf8(title)))
            << title << " among " << checked.join(", ").toStdString();
}

// A window without a menu bar closes with Escape and the desktop's close key (Ctrl+W), and takes
// the application's own keys as every window with the menus does (Preferences: Ctrl+,).
TEST_F(WindowKeysTest, TheReleaseNotesCloseAndPassTheApplicationsKeys)
{
    ReleaseNotesController &notes = ReleaseNotesController::shared();
    for (const QKeySequence &close :
        { QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close) }) {
        ReleaseNotesController::showNotes();
        activate(&notes);
        ASSERT_TRUE(notes.isVisible());
        QTest::keySequence(&notes, close);
        EXPECT_FALSE(notes.isVisible()) << close.toString().toStdString();
    }

    ReleaseNotesController::showNotes();
    activate(&notes);
    QTest::keySequence(&notes, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    LaunchedApp::settle();
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        return window->objectName() == QStringLiteral("PreferenceWindow") && window->isVisible();
    }));
}

// Every window without a menu bar of its own closes with Escape and with the desktop's close
// key, as the windows with one do.
TEST_F(WindowKeysTest, EveryWindowWithoutMenusClosesWithEscapeAndTheCloseKey)
{
    AppController &app = launched.app();
    const struct {
        const char *name;
        std::function<QWidget *()> open;
    } windows[] = {
        { "About",
            [] {
                AboutController::showShared();
                return &AboutController::sharedInstance();
            } },
        { "Support",
            [&app] {
                app.showSupportPanel();
                return &SupportController::shared();
            } },
        { "Preferences",
            [&app]() -> QWidget * {
                app.showPreferencePanel();
                for (QWidget *window : QApplication::topLevelWidgets())
                    if (window->objectName() == QStringLiteral("PreferenceWindow"))
                        return window;
                return nullptr;
            } },
        { "Release Notes",
            [] {
                ReleaseNotesController::showNotes();
                return &ReleaseNotesController::shared();
            } },
    };
    for (const auto &w : windows) {
        for (const QKeySequence &close :
            { QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close) }) {
            SCOPED_TRACE(std::string(w.name) + " " + close.toString().toStdString());
            QWidget *window = w.open();
            ASSERT_TRUE(window);
            activate(window);
            LaunchedApp::settle();
            ASSERT_TRUE(window->isVisible());
            QTest::keySequence(window, close);
            EXPECT_TRUE(vxtest::spinUntil([window] { return !window->isVisible(); }));
        }
    }
}

// The mnemonic letters of the items (lower case), one per visible item with a text (with
// `menusOnly`, per menu); an empty string for an item without one.
QStringList mnemonicsOf(const QList<QAction *> &items, bool menusOnly)
{
    QStringList letters;
    for (const QAction *item : items) {
        if (!item->isVisible() || item->isSeparator() || item->text().isEmpty()
            || (menusOnly && !item->menu()))
            continue;
        const QString title = item->text().section(u'\t', 0, 0);
        QString letter;
        for (qsizetype i = 0; i + 1 < title.size(); ++i) {
            if (title[i] != u'&')
                continue;
            if (title[i + 1] == u'&') {
                ++i;
                continue;
            }
            letter = title[i + 1].toLower();
            break;
        }
        letters.append(letter);
    }
    return letters;
}

QStringList menuMnemonics(const QMenuBar *bar)
{
    return mnemonicsOf(bar->actions(), true);
}

// Shows the menu and checks that every item of it has a mnemonic no other item of it has, then
// does the same for its submenus. Counts the menus it looked at.
void expectEveryItemHasItsOwnMnemonic(QMenu *menu, const std::string &where, int &menus)
{
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu)) << where;
    ++menus;
    const QStringList letters = mnemonicsOf(menu->actions(), false);
    QStringList texts;
    QList<QMenu *> submenus;
    for (const QAction *item : menu->actions()) {
        if (item->isVisible() && !item->isSeparator() && !item->text().isEmpty())
            texts.append(item->text());
        if (item->menu() && item->isVisible())
            submenus.append(item->menu());
    }
    QSet<QString> taken;
    int marked = 0;
    for (const QString &letter : letters) {
        if (!letter.isEmpty()) {
            taken.insert(letter);
            ++marked;
        }
    }
    const std::string inMenu = where + " > " + texts.join(u'|').toStdString();
    EXPECT_EQ(taken.size(), marked) << inMenu;
    // An item goes without one only when each of its letters is another item's (a menu of more
    // items than letters).
    for (qsizetype i = 0; i < letters.size(); ++i) {
        if (!letters[i].isEmpty())
            continue;
        for (const QChar c : texts[i].section(u'\t', 0, 0)) {
            if (c.isLetter()) {
                EXPECT_TRUE(taken.contains(QString(c.toLower())))
                    << inMenu << ": " << texts[i].toStdString();
            }
        }
    }
    menu->hide();
    for (QMenu *submenu : submenus)
        expectEveryItemHasItsOwnMnemonic(
            submenu, where + " > " + submenu->title().toStdString(), menus);
}

// Alt and a letter opens one menu: every menu of every menu bar has a mnemonic, and no two menus
// of a bar share one (Vermilox and View, Clean and Customize); in every menu and submenu each
// item has one of its own.
TEST_F(WindowKeysTest, EveryMenuOfEveryMenuBarHasItsOwnMnemonic)
{
    AppController &app = launched.app();
    app.newDocument();
    app.showClipboardWorkspace();
    app.customizeEditor();
    app.showBatchCleanerPanel();
    app.showPreferencePanel();
    app.readProductReleaseNotes();
    LaunchedApp::settle();
    int bars = 0;
    int menus = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (const QMenuBar *bar : window->findChildren<QMenuBar *>()) {
            const QStringList letters = menuMnemonics(bar);
            if (letters.isEmpty())
                continue;
            ++bars;
            QStringList titles;
            for (const QAction *item : bar->actions())
                if (item->menu() && item->isVisible())
                    titles.append(item->text());
            const std::string where
                = window->windowTitle().toStdString() + ": " + titles.join(u' ').toStdString();
            EXPECT_FALSE(letters.contains(QString())) << where;
            EXPECT_EQ(QSet<QString>(letters.cbegin(), letters.cend()).size(), letters.size())
                << where;
            // Within each menu, one letter reaches one item.
            for (const QAction *item : bar->actions()) {
                if (item->menu() && item->isVisible())
                    expectEveryItemHasItsOwnMnemonic(
                        item->menu(), where + " > " + item->text().toStdString(), menus);
            }
        }
    }
    EXPECT_GE(bars, 4);
    EXPECT_GE(menus, 4 * bars);
}

// The Window menu lists the open documents, the window it belongs to checked; choosing one
// brings that document's window to the front, and a closed document leaves the list.
TEST_F(WindowKeysTest, TheWindowMenuListsAndRaisesTheOpenDocuments)
{
    AppController &app = launched.app();
    // Windows other tests left open are closed first: the list holds only these two.
    for (const auto &shown : app.components().documents->documentWindows())
        shown.window->close();
    LaunchedApp::settle();
    app.newDocument();
    app.newDocument();
    LaunchedApp::settle();
    const QList<AppDocumentController::DocumentWindow> documents
        = app.components().documents->documentWindows();
    ASSERT_EQ(documents.size(), 2);
    QWidget *first = documents[0].window;
    QWidget *second = documents[1].window;
    const auto windowMenuOf = [](QWidget *window) {
        QMenu *menu = window->findChild<QMenu *>(QStringLiteral("windowMenu"));
        if (menu)
            emit menu->aboutToShow();
        return menu;
    };
    const auto listed = [](QMenu *menu) {
        QList<QAction *> items;
        bool after = false;
        for (QAction *item : menu->actions()) {
            if (item->text() == QObject::tr("Support…")) {
                after = true;
                continue;
            }
            if (after && !item->isSeparator())
                items.append(item);
        }
        return items;
    };
    QMenu *menu = windowMenuOf(first);
    ASSERT_TRUE(menu);
    QList<QAction *> items = listed(menu);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), documents[0].name);
    EXPECT_EQ(items[1]->text(), documents[1].name);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());

    activate(first);
    items[1]->trigger();
    EXPECT_TRUE(vxtest::spinUntil([second] { return QApplication::activeWindow() == second; }));
    items = listed(windowMenuOf(second));
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());

    second->close();
    LaunchedApp::settle();
    items = listed(windowMenuOf(first));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), documents[0].name);
}

} // namespace
