/*
 * Tests the document toolbar, which is built from a property list of item definitions, and the
 * Clean menu, which is built from the cleaner library. The toolbar cases write their own
 * definitions and images to a temporary folder, then inspect the items, the saved order and the
 * icon colours. The menu cases emit aboutToShow to make the menu fill itself, and compare its
 * entries with the library's tokens. The last cases go through a real document window, where a
 * menu entry changes the text of the front document. Settings, the cleaner library and open
 * documents are shared by the whole program, so cases set or clear what they depend on.
 */
#include "documents_test_support.h"
#include "documentwindows.h"

#include "src/documents/document/documentcontroller.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/cleanmenu.h"
#include "src/documents/window/documenttoolbar.h"
#include "src/documents/window/vxeditwindow.h"

#include "model/clientcleanerlibrary.h"
#include "model/sharedlistfile.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/distributednotificationcenter.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace toolbarcleanmenu_cases
{

namespace
{

    using namespace documents_test;

    // Leaves out an empty palette label or image name instead of storing an empty string, so the
    // entry really lacks the key. That is how ".COPY" tests the fallbacks: both its palette label
    // and its image have to come from the label "Copy".
    QVariantMap definition(const QString &label, const QString &paletteLabel, const QString &image,
        const QString &action, const QString &argument)
    {
        QVariantMap item { { "label", label }, { "myAction", action }, { "myArgument", argument } };
        if (!paletteLabel.isEmpty())
            item.insert(QStringLiteral("paletteLabel"), paletteLabel);
        if (!image.isEmpty())
            item.insert(QStringLiteral("imageName"), image);
        return item;
    }

    // Renders the icon at 32 by 32 and compares the colour channels of each visible pixel.
    // Neighbouring channels may differ by 2, which leaves room for rounding; pure red (255, 0, 0)
    // differs by 255 and fails at its first pixel.
    bool isGrey(const QIcon &icon)
    {
        const QImage image = icon.pixmap(32, 32).toImage();
        // Keeps an icon with nothing to see from counting as grey: a null icon gives an image of
        // height 0, the loops do not run, and the result is false.
        bool anyOpaque = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The colour of a fully transparent pixel is not visible, so it must not decide
                // the result.
                if (c.alpha() == 0)
                    continue;
                anyOpaque = true;
                if (qAbs(c.red() - c.green()) > 2 || qAbs(c.green() - c.blue()) > 2)
                    return false;
            }
        return anyOpaque;
    }

    // Gives each test its own folder with a definitions file and the images it names. GoogleTest
    // makes a new fixture object per test, so nothing written here carries over to the next one.
    class ToolbarTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The folder has to exist before the images are saved, because QImage::save does not
            // create directories.
            QDir(folder.path()).mkdir(QStringLiteral("toolbar"));
            // A saturated colour, so that the grey scheme makes a difference that isGrey can
            // detect.
            QImage red(32, 32, QImage::Format_ARGB32);
            red.fill(Qt::red);
            ASSERT_TRUE(red.save(folder.filePath(QStringLiteral("toolbar/print.png"))));
            QImage blue(32, 32, QImage::Format_ARGB32);
            blue.fill(Qt::blue);
            // Named like the label of a definition without an image name.
            ASSERT_TRUE(blue.save(folder.filePath(QStringLiteral("toolbar/Copy.png"))));
            ASSERT_TRUE(blue.save(folder.filePath(QStringLiteral("toolbar/custom_32.png"))));
            const QVariantMap definitions {
                { ".PRINT", definition("Print", "Print Document", "print", "print", "") },
                { ".COPY", definition("Copy", "", "", "clipboard", "copy") },
                { "DEFAULT-ITEMS",
                    QVariantList { ".PRINT", ".ITEM_SEPARATOR", ".COPY", "#MY_CLEANER" } },
                { "BASE-ITEMS", QVariantList { ".PRINT", ".COPY", ".ITEM_FLEXIBLESPACE" } },
            };
            path = folder.filePath(QStringLiteral("toolbar.plist"));
            // A failed assertion in SetUp keeps the test body from running, so no test works on
            // half-written definitions.
            ASSERT_TRUE(vx::PropertyList::writeFile(path, definitions));
        }

        QTemporaryDir folder;
        QString path;
    };

    // Follows the items from the definitions file to the toolbar. "#MY_CLEANER" is listed in
    // DEFAULT-ITEMS but has no definition, which makes it the unknown identifier of this test.
    TEST_F(ToolbarTest, ItemsComeFromTheDefinitionsAndUnknownIdentifiersClean)
    {
        const ScopedSetting colour(DocumentToolbar::GrayscaleToolbarKey, false);
        // With no saved configuration under this name, the toolbar starts from DEFAULT-ITEMS. A
        // saved one would take precedence, as the end of this test shows.
        const ScopedSetting fresh(DocumentToolbar::configurationKey("TestToolbar"), QVariant());
        DocumentToolbar manager(path);
        EXPECT_EQ(
            manager.allowedItems(), QStringList({ ".PRINT", ".COPY", ".ITEM_FLEXIBLESPACE" }));

        QMainWindow window;
        QList<DocumentToolbarItem *> triggered;
        QToolBar *toolbar = manager.setupToolbar(
            &window, [&](DocumentToolbarItem *item) { triggered.append(item); },
            QStringLiteral("TestToolbar"), true);
        EXPECT_EQ(toolbar->objectName(), QStringLiteral("TestToolbar"));
        EXPECT_EQ(manager.toolbarItems(toolbar),
            QStringList({ ".PRINT", ".ITEM_SEPARATOR", ".COPY", "#MY_CLEANER" }));

        // An item carries its identifier as its object name, which is how it is found among the
        // toolbar's children.
        auto *print = toolbar->findChild<DocumentToolbarItem *>(QStringLiteral(".PRINT"));
        auto *copy = toolbar->findChild<DocumentToolbarItem *>(QStringLiteral(".COPY"));
        auto *cleaner = toolbar->findChild<DocumentToolbarItem *>(QStringLiteral("#MY_CLEANER"));
        ASSERT_TRUE(print && copy && cleaner);
        EXPECT_EQ(print->paletteLabel(), QStringLiteral("Print Document"));
        EXPECT_EQ(copy->paletteLabel(), QStringLiteral("Copy"));
        EXPECT_FALSE(copy->icon().isNull()) << "the image named like the label";
        EXPECT_EQ(copy->command(), QStringLiteral("clipboard"));
        EXPECT_EQ(copy->myArgument(), QStringLiteral("copy"));
        // Without a definition, the identifier itself serves as the text and as the argument of
        // the "clean" command.
        EXPECT_EQ(cleaner->text(), QStringLiteral("#MY_CLEANER"));
        EXPECT_EQ(cleaner->command(), QStringLiteral("clean"));
        EXPECT_EQ(cleaner->myArgument(), QStringLiteral("#MY_CLEANER"));
        EXPECT_FALSE(cleaner->icon().isNull());

        // The callback given to setupToolbar runs during trigger(), so the list can be checked
        // straight away without an event loop.
        cleaner->trigger();
        ASSERT_EQ(triggered.size(), 1);
        EXPECT_EQ(triggered[0], cleaner);

        // The configuration is kept under the toolbar's name for the next window.
        manager.setToolbarItems(toolbar, { ".COPY", ".PRINT" });
        QMainWindow next;
        QToolBar *again = manager.setupToolbar(&next, {}, QStringLiteral("TestToolbar"), true);
        EXPECT_EQ(manager.toolbarItems(again), QStringList({ ".COPY", ".PRINT" }));
    }

    // The notification has to reach toolbars that are already open. The item pointer is used again
    // afterwards, so the test also relies on the change recolouring this item and not replacing
    // it.
    TEST_F(ToolbarTest, SchemeChangeTurnsOpenToolbarsGrey)
    {
        const ScopedSetting colour(DocumentToolbar::GrayscaleToolbarKey, false);
        const ScopedSetting fresh(DocumentToolbar::configurationKey("GreyToolbar"), QVariant());
        DocumentToolbar manager(path);
        QMainWindow window;
        QToolBar *toolbar = manager.setupToolbar(&window, {}, QStringLiteral("GreyToolbar"), true);
        auto *print = toolbar->findChild<DocumentToolbarItem *>(QStringLiteral(".PRINT"));
        ASSERT_TRUE(print);
        EXPECT_FALSE(isGrey(print->icon()));

        // The setting must be in place before the notification is posted, since the icon is
        // checked immediately afterwards. It covers the "colour" setting of the same key until the
        // end of the test.
        const ScopedSetting grey(DocumentToolbar::GrayscaleToolbarKey, true);
        vx::NotificationCenter::local().post(DocumentToolbar::ColorSchemeChangedNotification);
        EXPECT_TRUE(isGrey(print->icon()));
    }

    // When the definitions file does not exist, both lists are empty and even ".PRINT" is an
    // unknown identifier, so it falls back to a cleaner item.
    TEST_F(ToolbarTest, MissingDefinitionsLeaveEmptyToolbarsOfCleaners)
    {
        DocumentToolbar manager(folder.filePath(QStringLiteral("missing.plist")));
        EXPECT_TRUE(manager.defaultItems().isEmpty());
        EXPECT_TRUE(manager.allowedItems().isEmpty());
        // Created without a parent, so the test has to own the item and delete it.
        std::unique_ptr<DocumentToolbarItem> item(
            manager.itemForItemIdentifier(QStringLiteral(".PRINT"), nullptr));
        EXPECT_EQ(item->command(), QStringLiteral("clean"));
    }

    TEST(CleanMenuTest, SortingPutsMarkedNamesAndSeparatorsLast)
    {
        const QStringList sorted = CleanMenu::sortedTokens(
            { "zebra", "#SPACER", "#hash", "apple", "item10", "$$money", "item9", "-a:alias" });
        // Digits are compared as numbers: "item9" comes before "item10", although a plain
        // character comparison would put "item10" first because "1" sorts before "9".
        EXPECT_EQ(sorted.mid(0, 4), QStringList({ "apple", "item9", "item10", "zebra" }));
        // Compared as a set, because the test fixes only that these four come last and leaves
        // their order among themselves open.
        EXPECT_EQ(QSet<QString>(sorted.begin() + 4, sorted.end()),
            QSet<QString>({ "#SPACER", "#hash", "$$money", "-a:alias" }));
    }

    // Reads the token from each action's data, since the visible text is a name that may differ
    // from it. Separators are written as "-" so that their positions are compared too.
    QStringList menuTokens(QMenu *menu)
    {
        QStringList tokens;
        for (QAction *item : menu->actions())
            tokens.append(item->isSeparator() ? QStringLiteral("-") : item->data().toString());
        return tokens;
    }

    // Turns the library's list into the form menuTokens returns: labels are dropped because they
    // get no menu entry, and separators become "-".
    QStringList expectedTokens(const QStringList &library)
    {
        QStringList tokens;
        for (const QString &token : library) {
            if (ClientCleanerLibrary::tokenIsLabel(token))
                continue;
            tokens.append(
                ClientCleanerLibrary::tokenIsSeparator(token) ? QStringLiteral("-") : token);
        }
        return tokens;
    }

    TEST(CleanMenuTest, BuildsLazilyFromTheLibraryAndRebuildsAfterAChange)
    {
        const ScopedSetting unsorted(CleanMenu::SortedLibraryKey, false);
        QMenu menu;
        auto *delegate = new CleanMenu(&menu);
        // Counts the rebuilds, because the entries alone would not show whether an unchanged menu
        // had been filled a second time.
        int rebuilt = 0;
        QObject::connect(delegate, &CleanMenu::menuRebuilt, [&] { ++rebuilt; });
        EXPECT_TRUE(menu.actions().isEmpty());

        // Emitting the signal fills the menu as opening it would, without putting a popup on the
        // screen.
        emit menu.aboutToShow();
        const QStringList library
            = ClientCleanerLibrary::sharedInstance().namedList(QStringLiteral("Library"));
        // With an empty library, the comparison below would pass without testing anything.
        ASSERT_FALSE(library.isEmpty());
        EXPECT_EQ(menuTokens(&menu), expectedTokens(library));
        emit menu.aboutToShow();
        EXPECT_EQ(rebuilt, 1) << "no change, no rebuild";

        // Sorted on the next rebuild after the library changed.
        const ScopedSetting sorted(CleanMenu::SortedLibraryKey, true);
        ASSERT_TRUE(
            vx::DistributedNotificationCenter::shared().post(VXCleanerLibraryChangedNotification));
        // The post comes back over the session bus.
        const QDeadlineTimer deadline(5000);
        // Events must be processed here for the notification to arrive. The loop ends once the
        // menu is marked for refresh or after five seconds, and the assertion below tells the two
        // apart.
        while (!delegate->needsRefresh() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(delegate->needsRefresh());
        emit menu.aboutToShow();
        EXPECT_EQ(rebuilt, 2);
        // Read again: another program on the session bus may have changed the lists meanwhile.
        const QStringList now
            = ClientCleanerLibrary::sharedInstance().namedList(QStringLiteral("Library"));
        EXPECT_EQ(menuTokens(&menu), expectedTokens(CleanMenu::sortedTokens(now)));
    }

    // A cleaner whose name holds "&" shows it as itself in the Clean menu.
    TEST(CleanMenuTest, NamesWithAnAmpersandKeepIt)
    {
        const ScopedSetting unsorted(CleanMenu::SortedLibraryKey, false);
        using namespace VXSharedListFile;
        ClientCleanerLibrary &library = ClientCleanerLibrary::sharedInstance();
        // The token "uuid-zap" links the two parts: the group lists it, and the token information
        // gives it the name to display.
        library.updateCleanerLists(QVariantMap {
            { MasterKey,
                QVariantList { QVariantMap { { GroupNameKey, "Library" },
                    { GroupRichListKey,
                        QVariantList { QVariantMap { { ItemTokenKey, "uuid-zap" } } } } } } },
            { TokenInfoKey,
                QVariantMap { { "uuid-zap", QVariantMap { { ItemNameKey, "Zap & Trim" } } } } },
        });
        QMenu menu;
        auto *delegate = new CleanMenu(&menu);
        Q_UNUSED(delegate);
        emit menu.aboutToShow();
        ASSERT_EQ(menu.actions().size(), 1);
        // In an action's text "&" marks a shortcut letter, so the raw text is not what the user
        // reads. The accessible name has that marker resolved and shows the name as displayed.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&menu);
        ASSERT_NE(accessible, nullptr);
        ASSERT_EQ(accessible->childCount(), 1);
        EXPECT_EQ(accessible->child(0)->text(QAccessible::Name), "Zap & Trim");
        EXPECT_EQ(menu.actions().first()->data().toString(), "uuid-zap");
        library.updateCleanerLists();
    }

    // Closes the documents a test has opened, so that the next test does not find their windows as
    // the front one.
    class CleanMenuDocumentTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            for (Document *document : DocumentController::sharedDocumentController().documents()) {
                // Clears the mark of unsaved changes before the document is asked whether it can
                // close.
                document->textStorage()->setModified(false);
                DocumentController::sharedDocumentController().canCloseDocument(document);
            }
            // Objects given to deleteLater are normally deleted by a running event loop. The tests
            // run none at this point, so the pending deletions are carried out explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };

    TEST_F(CleanMenuDocumentTest, NothingHappensWithoutADocumentWindow)
    {
        // Windows other tests left behind (their documents keep only guarded pointers).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<VXEditWindow *>(window))
                delete window;
        EXPECT_EQ(CleanMenu::currentTextEditor(), nullptr);
    }

    TEST_F(CleanMenuDocumentTest, ChoosingAnEntryCleansTheFrontDocumentAsOneUndoStep)
    {
        Document *document = DocumentController::sharedDocumentController().newPlainTextDocument();
        ASSERT_TRUE(document);
        VXEditWindow *window = windowOf(document);
        window->mainTextView()->setPlainText(QStringLiteral("quiet words\nmore words"));
        document->textStorage()->setModified(false);
        // Leaves the cleaning as the only step that can be undone. If it were recorded as several
        // steps, the single undo below would not bring the whole text back.
        window->mainTextView()->document()->clearUndoRedoStacks();
        EXPECT_EQ(CleanMenu::currentTextEditor(), window->mainTextView());

        auto *clean = window->menuBar()->findChild<QMenu *>(QStringLiteral("cleanMenu"));
        ASSERT_TRUE(clean);
        // The menu is filled only when it is about to show, so this has to come before the search
        // for the entry.
        emit clean->aboutToShow();
        QAction *uppercase = nullptr;
        for (QAction *item : clean->actions())
            if (item->data().toString() == QLatin1String("#CONVERT_TO_UPPERCASE"))
                uppercase = item;
        ASSERT_TRUE(uppercase);
        // Nothing is selected after setPlainText; with this setting the cleaner works on the whole
        // text instead.
        const ScopedSetting whole(QStringLiteral("AppAllowNoSelection"), true);
        uppercase->trigger();
        EXPECT_EQ(window->mainTextView()->toPlainText(), QStringLiteral("QUIET WORDS\nMORE WORDS"));
        window->mainTextView()->undo();
        EXPECT_EQ(window->mainTextView()->toPlainText(), QStringLiteral("quiet words\nmore words"));

        // The status text, once shown, follows the text.
        document->setShowWordCount(true);
        // The first line has 11 characters, the line break counts as 1 and the second line has 10,
        // which makes 22. The expected text is 36 characters long, and left(36) cuts off whatever
        // follows it.
        EXPECT_EQ(windowControllerOf(document)->wordCountText().left(36),
            QStringLiteral("Lines: 2   Words: 4   Characters: 22"));
    }

} // namespace

} // namespace toolbarcleanmenu_cases
