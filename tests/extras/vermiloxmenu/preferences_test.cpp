// The preferences window of the menu-bar application, offscreen, through its controls.

#include "extras/vermiloxmenu/hotkeycenter.h"
#include "extras/vermiloxmenu/vxmenupreferences.h"
#include "platform/core/notificationcenter.h"
#include "platform/desktop/autostart.h"
#include "tests/extras/vermiloxmenu/menutestsupport.h"
#include "widgets/keyboard/keycodenames.h"
#include "widgets/keyboard/shortcutedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Counts the posts of a local notification while it lives.
struct Posts {
    // The handle addObserver gave back; the destructor needs it to end the registration.
    quint64 observer;
    int count = 0;
    explicit Posts(const QString &name)
    {
        // The callback keeps this, so a Posts has to stay where it was built, and its registration
        // has to end before the count goes away. Only posts made after this point are counted, so
        // where a test declares its Posts decides what it measures.
        observer = vx::NotificationCenter::local().addObserver(
            name, nullptr, [this](const vx::Notification &) { ++count; });
    }
    ~Posts() { vx::NotificationCenter::local().removeObserver(observer); }
};

// Builds one hot-key definition in its stored form. In these tests type 2 goes with a cleaner's
// token and shows as "Apply Cleaner", type 1 goes with a group and shows as "Show Group", and type
// 0 is dropped by the migration.
QVariantMap entry(qint64 code, quint64 flags, qint64 type, const QString &data)
{
    return { { "code", code }, { "flags", flags }, { "action_type", type },
        { "action_data", data } };
}

TEST(VXMenuPreferences, theLoginSwitchWritesAndRemovesTheAutostartEntry)
{
    menutest::MenuApp app;
    VXMenuPreferences window(*app.delegate);
    // Controls are found by object name, so renaming one in the window makes this lookup return
    // null.
    auto *login = window.findChild<QCheckBox *>("loginButton");
    ASSERT_NE(login, nullptr);
    const QString identifier = VXPrefsGeneralController::autostartIdentifier();
    const QString path = vx::Autostart::entryPath(identifier);
    // The entry must be absent at the start: with one left over, the box would open checked and
    // the first click would remove the entry instead of writing it.
    ASSERT_FALSE(QFile::exists(path));
    EXPECT_FALSE(login->isChecked());

    login->click();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(app.defaults->boolForKey("launchAtLogin"));
    // A window opened later shows the real state.
    EXPECT_TRUE(
        VXMenuPreferences(*app.delegate).findChild<QCheckBox *>("loginButton")->isChecked());

    // The first window's box is still checked from the first click, so this click takes the other
    // direction and must undo both the file and the stored flag.
    login->click();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(app.defaults->boolForKey("launchAtLogin"));
}

TEST(VXMenuPreferences, legacyHotKeysAreMigratedOnOpening)
{
    menutest::MenuApp app;
    // The old form is a map under numbered keys, here with a gap at "03"; the new form is a plain
    // list in key order. "01" becomes the first element, "02" has type 0 and is left out, and "04"
    // moves up to second place.
    app.defaults->setObject(QVariantMap { { "01", entry(32, 0x100000, 2, "@@-uppercase") },
                                { "02", entry(33, 0x100000, 0, "@@-lowercase") },
                                { "04", entry(34, 0x180000, 1, "#current") } },
        "HotKeys");
    app.defaults->setObject(QVariantMap { { "code", 35 }, { "flags", 0x100000 } }, "PaletteHotKey");
    // Declared before the window, because the migration runs while the window is being built and
    // its post would otherwise be missed.
    Posts changes(VXMenuHotKeyChangeNotification);
    VXMenuPreferences window(*app.delegate);
    EXPECT_FALSE(app.defaults->objectForKey("HotKeys").isValid());
    EXPECT_EQ(app.defaults->arrayForKey("HotKeys2"),
        (QVariantList {
            entry(32, 0x100000, 2, "@@-uppercase"), entry(34, 0x180000, 1, "#current") }));
    EXPECT_EQ(app.defaults->dictionaryForKey("PaletteHotKey").value("code").toLongLong(), 35);
    // One post covers the whole migration, however many definitions were carried over.
    EXPECT_EQ(changes.count, 1);

    auto *table = window.findChild<QTableWidget *>("hotKeyTable");
    // Asserted rather than expected, since the lines below dereference items of both rows.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "1");
    EXPECT_EQ(table->item(0, 1)->text(), "Apply Cleaner");
    EXPECT_EQ(table->item(0, 2)->text(), app.agent->nameForToken("@@-uppercase"));
    EXPECT_EQ(table->item(1, 1)->text(), "Show Group");
    EXPECT_EQ(table->item(1, 2)->text(), "Current");
    // This function takes the flags first and the key code second, the reverse of SRMakeKeyCombo.
    EXPECT_EQ(table->item(1, 3)->text(), SRStringForCocoaModifierFlagsAndKeyCode(0x180000, 34));

    // Opening again changes nothing.
    VXMenuPreferences again(*app.delegate);
    // The first window removed the old key, so the second finds nothing to migrate and posts
    // nothing.
    EXPECT_EQ(changes.count, 1);
}

TEST(VXMenuPreferences, hotKeysAreAddedThroughTheSheetAndRemoved)
{
    menutest::MenuApp app;
    // Already in the new form, so opening the window migrates nothing, and there is a first row to
    // remove later.
    app.defaults->setObject(QVariantList { entry(32, 0x100000, 2, "@@-uppercase") }, "HotKeys2");
    VXMenuPreferences window(*app.delegate);
    window.show();
    window.showPane(1);
    auto *pane = window.linkPane();
    auto *remove = window.findChild<QPushButton *>("removeButton");
    auto *table = window.findChild<QTableWidget *>("hotKeyTable");
    EXPECT_FALSE(remove->isEnabled());

    Posts changes(VXMenuHotKeyChangeNotification);
    window.findChild<QPushButton *>("addHotKeyButton")->click();
    // The sheet is there only between the click on the add button and its closing, so it is asked
    // for afresh and its controls are looked up inside it.
    QWidget *sheet = pane->addHotKeyPopover();
    ASSERT_NE(sheet, nullptr);
    auto *assign = sheet->findChild<QPushButton *>("assignButton");
    EXPECT_FALSE(assign->isEnabled()); // no combination yet
    // Choosing an action enables its own pop-up and disables the other one, so that the data
    // assigned comes from the list that fits the type.
    sheet->findChild<QRadioButton *>("showGroupButton")->click();
    auto *groups = sheet->findChild<QComboBox *>("groupPopup");
    EXPECT_TRUE(groups->isEnabled());
    EXPECT_FALSE(sheet->findChild<QComboBox *>("applyPopup")->isEnabled());
    EXPECT_EQ(groups->currentData().toString(), "#current");
    // Setting the combination is the last thing missing: the assign button becomes enabled without
    // any further step.
    sheet->findChild<ShortcutEdit *>("hotKey")->setKeyCombo(SRMakeKeyCombo(34, 0x180000));
    ASSERT_TRUE(assign->isEnabled());
    assign->click();
    // Lets the closing of the sheet run to its end before the pane is asked whether it still has
    // one.
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->addHotKeyPopover(), nullptr);
    EXPECT_EQ(changes.count, 1);
    // The new definition goes after the existing one, with type 1 from the radio button and
    // "#current" from the group pop-up.
    EXPECT_EQ(app.defaults->arrayForKey("HotKeys2"),
        (QVariantList {
            entry(32, 0x100000, 2, "@@-uppercase"), entry(34, 0x180000, 1, "#current") }));

    table->selectRow(0);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(app.defaults->arrayForKey("HotKeys2"),
        (QVariantList { entry(34, 0x180000, 1, "#current") }));
    EXPECT_EQ(changes.count, 2);
    table->clearSelection();
    // Called directly because a click on a disabled button does nothing and would not reach the
    // method's own handling of an empty selection.
    pane->removeHotKeyDefinition(); // nothing selected: nothing happens
    EXPECT_EQ(changes.count, 2);

    // The palette's recorder writes its combination at once.
    window.findChild<ShortcutEdit *>("SRTogglePaletteHotKey")
        ->setKeyCombo(SRMakeKeyCombo(35, 0x100000));
    EXPECT_EQ(app.defaults->dictionaryForKey("PaletteHotKey"),
        (QVariantMap { { "code", 35 }, { "flags", 0x100000 } }));
}

TEST(VXMenuPreferences, unlinkingDropsTheIconChoiceAndAnnouncesIt)
{
    menutest::MenuApp app;
    // Any value other than the registered 1 would do: it makes the fall back to 1 visible after
    // the click.
    app.defaults->setInteger(3, "menubarIconID");
    VXMenuPreferences window(*app.delegate);
    Posts hotKeys(VXMenuHotKeyChangeNotification);
    Posts icon(VXMenuIconChangedNotification);
    auto *link = window.findChild<QCheckBox *>("linkButton");
    ASSERT_TRUE(link->isChecked());
    link->click();
    EXPECT_FALSE(app.defaults->boolForKey("linkToVermilox"));
    EXPECT_EQ(app.defaults->integerForKey("menubarIconID"), 1); // the registered value
    EXPECT_EQ(hotKeys.count, 1);
    EXPECT_EQ(icon.count, 1);
}

// Unlinked, the pane holds only its switch: the window shrinks to it, and grows back when
// linked again, its top edge where it was.
TEST(VXMenuPreferences, theLinkPaneIsAsTallAsTheLinkStateNeeds)
{
    menutest::MenuApp app;
    VXMenuPreferences window(*app.delegate);
    window.showPane(1);
    window.show();
    // The height is polled because the layout may settle only after some events. The pane is 520
    // high when linked and 54 when not.
    ASSERT_TRUE(menutest::spinUntil([&] { return window.linkPane()->height() == 520; }))
        << window.linkPane()->height();
    // Read once the window has settled, so that the comparisons below measure only what the
    // resizing does.
    const int top = window.geometry().top();
    auto *link = window.findChild<QCheckBox *>("linkButton");
    link->click();
    EXPECT_TRUE(menutest::spinUntil([&] { return window.linkPane()->height() == 54; }))
        << window.linkPane()->height();
    EXPECT_EQ(window.geometry().top(), top);
    // Another pane gets the room it needs.
    window.showPane(0);
    // The window was just cut down to the switch, so this pane fits only if changing panes makes
    // the window grow again.
    EXPECT_TRUE(menutest::spinUntil([&] {
        return window.generalPane()->height() >= window.generalPane()->minimumSizeHint().height();
    }));
    window.showPane(1);
    link->click();
    EXPECT_TRUE(menutest::spinUntil([&] { return window.linkPane()->height() == 520; }))
        << window.linkPane()->height();
    EXPECT_EQ(window.geometry().top(), top);
}

// Escape and the desktop's close key close the window, as they close every window of the
// suite.
TEST(VXMenuPreferences, escapeAndTheCloseKeyCloseTheWindow)
{
    menutest::MenuApp app;
    VXMenuPreferences window(*app.delegate);
    for (const QKeySequence &close :
        { QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close) }) {
        // The previous pass left the window closed, so each pass shows it again.
        window.show();
        // Shortcuts reach only the active window, and offscreen there may be no window manager to
        // activate it.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(window.isVisible());
        QTest::keySequence(&window, close);
        EXPECT_FALSE(window.isVisible()) << close.toString().toStdString();
    }
}

// The add-hot-key pop-up opens beside the + button and wholly on the screen, wherever on the
// screen the window is.
TEST(VXMenuPreferences, theAddHotKeyPopUpStaysOnTheScreen)
{
    menutest::MenuApp app;
    VXMenuPreferences window(*app.delegate);
    window.showPane(1);
    window.show();
    const QRect available = window.screen()->availableGeometry();
    // Centring the frame on a corner leaves about a quarter of it on the screen. A frame of 400 by
    // 600 centred on (0, 0) starts near (-200, -300), so the four corners push the pop-up past
    // each edge in turn.
    for (const QPoint corner : { available.topLeft(), available.bottomLeft(),
             available.bottomRight(), available.topRight() }) {
        // move() places a top-level window by its frame, so the target is computed from the frame
        // and not from the inner geometry.
        QRect frame = window.frameGeometry();
        frame.moveCenter(corner);
        window.move(frame.topLeft());
        QCoreApplication::processEvents();
        window.findChild<QPushButton *>("addHotKeyButton")->click();
        QWidget *sheet = window.linkPane()->addHotKeyPopover();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(available.contains(sheet->geometry()))
            << sheet->geometry().x() << "," << sheet->geometry().y() << " " << sheet->width() << "x"
            << sheet->height();
        // Closed before the next pass, so that the next click opens a new pop-up placed for the
        // new corner.
        sheet->close();
        QCoreApplication::processEvents();
    }
}

// Reached from another pane, the link pane unlinked still takes the window down to its switch:
// no empty area is left under it.
TEST(VXMenuPreferences, unlinkedAfterAnotherPaneTheWindowFollowsThePane)
{
    menutest::MenuApp app;
    VXMenuPreferences window(*app.delegate);
    // Starting on the general pane gives the window that pane's size first, which is the state
    // this case is about.
    window.showPane(0);
    window.show();
    QCoreApplication::processEvents();
    window.showPane(1);
    auto *link = window.findChild<QCheckBox *>("linkButton");
    ASSERT_TRUE(link->isChecked());
    ASSERT_TRUE(menutest::spinUntil([&] { return window.linkPane()->height() == 520; }));
    // What the window has besides the pane: its tabs and margins.
    const int around = window.height() - window.linkPane()->height();
    link->click();
    // Checked without spinning: pane and window must have their new heights as soon as the click
    // returns. With 80 around the pane, for example, the window goes from 600 to 134.
    EXPECT_EQ(window.linkPane()->height(), 54);
    EXPECT_EQ(window.height(), around + 54);
}

TEST(VXMenuPreferences, withoutKeyGrabsThePaneShowsTheCommandsToBind)
{
    menutest::MenuApp app; // its desktop has no hot-key centre
    VXMenuPreferences window(*app.delegate);
    auto *note = window.findChild<QLabel *>("hotKeyNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains("VermiloxMenu --apply TOKEN"));
    EXPECT_TRUE(note->text().contains("VermiloxMenu --show-group NAME"));
}

TEST(VXMenuPreferences, thePreferencesItemOpensTheWindow)
{
    menutest::MenuApp app;
    // The menu is never popped up here, so the signal that opening it would send is emitted by
    // hand before the item is looked up.
    Q_EMIT app.delegate->statusMenu()->aboutToShow();
    QAction *item = app.delegate->statusMenu()->findChild<QAction *>("preferences");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_NE(app.delegate->preferences(), nullptr);
    EXPECT_TRUE(app.delegate->preferences()->isVisible());
}

TEST(VXMenuPreferences, panesFollowTheDescriptionAndTheWindowIsTitledAfterThePaneShown)
{
    menutest::MenuApp app;
    // The bundled description: General, the link pane, About.
    {
        // The inner scope destroys this window before the next one opens, so the pane can be
        // remembered only through the stored defaults.
        VXMenuPreferences window(*app.delegate);
        EXPECT_EQ(
            window.viewsOrder(), QStringList({ "prefs.general", "prefs.vermilox", "prefs.about" }));
        EXPECT_EQ(window.windowTitle(), "General");
        window.showPane(2);
        EXPECT_EQ(window.windowTitle(), "About");
        // The About pane tells the suite's version and copyright.
        EXPECT_TRUE(window.findChild<QLabel *>("versionField")->text().startsWith("Version "));
    }
    // The pane shown last is shown again.
    VXMenuPreferences again(*app.delegate);
    EXPECT_EQ(again.windowTitle(), "About");

    // Another order, and a pane nobody knows left out.
    const QVariantMap description {
        { "items",
            QVariantMap { { "a",
                              QVariantMap { { "classname", "VXPrefsAboutController" },
                                  { "title", "About" } } },
                { "g",
                    QVariantMap {
                        { "classname", "VXPrefsGeneralController" }, { "title", "General" } } },
                { "x", QVariantMap { { "classname", "NoSuchController" } } } } },
        { "order_direct", QStringList { "a", "x", "g" } },
    };
    // Forgets the remembered pane, so that the title checked below follows from the order alone,
    // in which "a" comes first.
    app.defaults->removeObject(VXMenuPreferences::LastViewKey);
    VXMenuPreferences described(*app.delegate, description);
    // The unknown "x" leaves no gap: "g" moves up to index 1. The link pane is not described
    // either, so linkPane() is null and callers have to allow for that.
    EXPECT_EQ(described.viewsOrder(), QStringList({ "a", "g" }));
    EXPECT_EQ(described.windowTitle(), "About");
    EXPECT_EQ(described.linkPane(), nullptr);
    ASSERT_NE(described.generalPane(), nullptr);
}

// Renders each pane (and the add-hot-key view) for a person to look at when
// VX_SCREENSHOT_DIR names a folder.
TEST(VXMenuPreferences, panesRender)
{
    menutest::MenuApp app;
    app.defaults->setObject(
        QVariantList { entry(32, 0x180000, 2, "@@-uppercase"), entry(34, 0x100000, 1, "#current") },
        "HotKeys2");
    app.defaults->setObject(QVariantMap { { "code", 35 }, { "flags", 0x120000 } }, "PaletteHotKey");
    VXMenuPreferences window(*app.delegate);
    window.show();
    // Empty when the variable is not set; the panes are then still rendered and checked, but no
    // image is saved.
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    const char *names[] = { "general", "link", "about" };
    // The bound has to match both the names above and the panes of the bundled description, in the
    // same order.
    for (int pane = 0; pane < 3; ++pane) {
        window.showPane(pane);
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (!folder.isEmpty())
            image.save(QDir(folder).filePath(
                QStringLiteral("vermiloxmenu-prefs-%1.png").arg(names[pane])));
    }
    // The loop ended on the About pane, so the link pane is brought back before its button is
    // clicked.
    window.showPane(1);
    window.findChild<QPushButton *>("addHotKeyButton")->click();
    QWidget *sheet = window.linkPane()->addHotKeyPopover();
    ASSERT_NE(sheet, nullptr);
    const QImage image = sheet->grab().toImage();
    ASSERT_FALSE(image.isNull());
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(QStringLiteral("vermiloxmenu-prefs-addhotkey.png")));
}

} // namespace
