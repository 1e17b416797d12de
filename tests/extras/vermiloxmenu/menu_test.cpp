#include "extras/vermiloxmenu/vxpalette.h"
#include "extras/vermiloxmenu/vxstatusmenu.h"
#include "menutestsupport.h"
#include "model/sharedlistfile.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/runningapplications.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

using menutest::MenuApp;

// One line an item: "---" a separator, "(x)" a disabled item, "[*]" a checked one, "c=#rrggbb"
// its colour, ">" a submenu whose items follow indented.
QStringList describe(const QMenu *menu, const QString &indent = QString())
{
    // The marks are added in a fixed order: text, "(x)", "[*]", colour, then ">". Expected lines
    // have to follow it, as in "  Upper Case c=#cc0000".
    QStringList lines;
    for (const QAction *item : menu->actions()) {
        if (item->isSeparator()) {
            lines << indent + QStringLiteral("---");
            continue;
        }
        QString line = indent + item->text();
        if (!item->isEnabled())
            line += QStringLiteral(" (x)");
        if (item->isChecked())
            line += QStringLiteral(" [*]");
        // The two spaces for an indented cleaner go after the submenu's own indent. With an indent
        // of four, "    Upper Case" is cut after the fourth character and becomes six spaces and
        // the name; marks already added stay at the end.
        if (item->property(VXStatusMenu::IndentationProperty).toInt() > 0)
            line = indent + QStringLiteral("  ") + line.mid(indent.size());
        // An item without the colour property yields an invalid QColor, and its line then gets no
        // "c=" part.
        const QColor color = item->property(VXStatusMenu::ColorProperty).value<QColor>();
        if (color.isValid())
            line += QStringLiteral(" c=") + color.name();
        if (item->menu()) {
            lines << line + QStringLiteral(" >");
            // Submenus are described in place, four spaces deeper, so one flat list shows the
            // whole tree.
            lines << describe(item->menu(), indent + QStringLiteral("    "));
        } else {
            lines << line;
        }
    }
    return lines;
}

// The end of the menu while the main application is found. Without it "Launch Vermilox" gives way
// to another item, so this list doesn't fit there.
const QStringList Footer { "---", "Help", "Launch Vermilox", "Preferences…", "---", "Quit" };

TEST(StatusMenu, showsTheCurrentGroupWithTheGroupsInASubmenu)
{
    MenuApp app;
    app.delegate->menuNeedsUpdate();
    // The check mark in the submenu and the disabled heading ":Standard" both show the current
    // group. "Case" is a label of the list and is disabled like the heading.
    const QStringList expected = QStringList {
        "Groups >",
        "    :Standard [*]",
        "    :Basics",
        "    ---",
        "    Mine",
        "Show Palette",
        "---",
        ":Standard (x)",
        "Case (x)",
        "  Upper Case c=#cc0000",
        "  Lower Case",
        "---",
        "  Zap Gremlins",
    } + Footer;
    EXPECT_EQ(describe(app.delegate->statusMenu()), expected);
    // Items carry their tokens.
    const QList<QAction *> items = app.delegate->statusMenu()->actions();
    // Counted in top-level actions, not in described lines: the four lines of the "Groups" submenu
    // don't count, so the tenth line, "Upper Case", is action 5.
    EXPECT_EQ(items[5]->data().toString(), u"@@-uppercase");
}

TEST(StatusMenu, showsEveryGroupAsASubmenuInTheSecondStyle)
{
    MenuApp app;
    // Set before the update, because the style is read when the menu is filled.
    app.defaults->setInteger(1, QStringLiteral("displayStyle"));
    app.delegate->menuNeedsUpdate();
    // In this style there is no "Groups" submenu, no heading and no check mark: each group's name
    // is the title of its own submenu. The six spaces are four for the submenu and two for the
    // cleaner's indentation.
    const QStringList expected = QStringList {
        "Show Palette",
        "---",
        ":Standard >",
        "    Case (x)",
        "      Upper Case c=#cc0000",
        "      Lower Case",
        "    ---",
        "      Zap Gremlins",
        ":Basics >",
        "      Capitalize c=#0000cc",
        "      Plain Text",
        "---",
        "Mine >",
        "      Plain Text c=#008000",
        "      Upper Case",
    } + Footer;
    EXPECT_EQ(describe(app.delegate->statusMenu()), expected);
}

TEST(StatusMenu, notesTheModifiersHeldWhenItOpens)
{
    // With both keys held the note speaks of the clipboard's contents, as with Control alone, but
    // both flags are kept. Qt's ControlModifier counts as the Command key here.
    const struct {
        Qt::KeyboardModifiers held;
        const char *note; // null: no note
        quint64 flags;
    } cases[] = {
        { Qt::NoModifier, nullptr, 0 },
        { Qt::ShiftModifier, "Leave Results on Clipboard", VXMenuAppDelegate::ShiftKeyMask },
        { Qt::ControlModifier, "Apply to Contents on Clipboard",
            VXMenuAppDelegate::CommandKeyMask },
        { Qt::ControlModifier | Qt::ShiftModifier, "Apply to Contents on Clipboard",
            VXMenuAppDelegate::CommandKeyMask | VXMenuAppDelegate::ShiftKeyMask },
    };
    for (const auto &c : cases) {
        // A fresh application for each case, so no note or flag is left from the one before.
        MenuApp app;
        app.held = c.held;
        app.delegate->menuNeedsUpdate();
        const QStringList lines = describe(app.delegate->statusMenu());
        // The note stands between the separator and the group's heading.
        const qsizetype heading = lines.indexOf(":Standard (x)");
        // indexOf() answers -1 when the heading is missing, and 0 would leave no line before it,
        // so this also protects the index heading - 1 below.
        ASSERT_GT(heading, 0);
        if (c.note)
            EXPECT_EQ(lines[heading - 1], QString::fromUtf8(c.note) + " (x)");
        else
            EXPECT_EQ(lines[heading - 1], "---");
        // The flags are those noted during the update, which lets a chosen item act on the keys
        // held when the menu opened.
        EXPECT_EQ(app.delegate->keyboardModifiers(), c.flags);
    }
}

TEST(StatusMenu, replacesAGroupThatIsGoneByTheStandardGroupAndSavesIt)
{
    MenuApp app;
    // Selecting a name that doesn't exist is possible; after the update the standard group has
    // taken its place, in the settings too. This applies when a list is there: without one the
    // user's group is kept, as the first-start test below checks.
    app.delegate->changeGroupTo(QStringLiteral("Deleted Group"));
    app.delegate->menuNeedsUpdate();
    EXPECT_EQ(app.delegate->currentGroup(), u":Standard");
    EXPECT_EQ(app.defaults->stringForKey(QStringLiteral("SelectedGroup")), u":Standard");
}

TEST(StatusMenu, choosingAGroupSavesItAndTellsThePalette)
{
    MenuApp app;
    int told = 0;
    // The observer writes to a local variable, so it is removed again before the test ends.
    const auto observer = vx::NotificationCenter::local().addObserver(
        VXAgentGroupChangedNotification, nullptr, [&](const vx::Notification &) { ++told; });
    app.delegate->menuNeedsUpdate();
    // In the default style the first action is "Groups", whose submenu holds the groups in the
    // order shown in the first test.
    QMenu *groups = app.delegate->statusMenu()->actions().first()->menu();
    ASSERT_TRUE(groups);
    groups->actions().at(1)->trigger(); // ":Basics"
    vx::NotificationCenter::local().removeObserver(observer);

    EXPECT_EQ(app.delegate->currentGroup(), u":Basics");
    EXPECT_EQ(app.defaults->stringForKey(QStringLiteral("SelectedGroup")), u":Basics");
    EXPECT_EQ(told, 1);
    // In the settings file too, without a quit: a logout ends the application by a signal.
    const auto onDisk = [&app] {
        // Reads the file afresh instead of asking app.defaults, which would answer from memory
        // before anything is written.
        return vx::PropertyList::readFile(app.defaults->filePath())
            .toMap()
            .value(QStringLiteral("SelectedGroup"));
    };
    // The write may come later than the change, so the file is read repeatedly until the group
    // appears.
    EXPECT_TRUE(menutest::spinUntil([&] { return onDisk() == QStringLiteral(":Basics"); }))
        << onDisk().toString().toStdString();
    // The check mark moves when the menu is filled again.
    app.delegate->menuNeedsUpdate();
    EXPECT_TRUE(describe(app.delegate->statusMenu()).contains("    :Basics [*]"));
}

TEST(StatusMenu, withoutTheMainApplicationOffersToLearnAboutIt)
{
    MenuApp app(false);
    app.defaults->setInteger(2, QStringLiteral("menubarIconID"));
    // With the main application not found, the delegate counts as not linked.
    EXPECT_FALSE(app.delegate->linkedToVermilox());
    app.delegate->menuNeedsUpdate();
    const QStringList lines = describe(app.delegate->statusMenu());
    EXPECT_TRUE(lines.contains("Learn More About Vermilox"));
    EXPECT_FALSE(lines.contains("Launch Vermilox"));
}

// Names with "&" show as themselves, in the status menu, the group menu and the hot-key pop-up.
TEST(StatusMenu, namesWithAnAmpersandKeepIt)
{
    MenuApp app;
    QVariantMap lists = vx::PropertyList::readFile(agenttest::listFilePath()).toMap();
    QVariantMap tokens = lists.value(VXSharedListFile::TokenInfoKey).toMap();
    // The maps taken out of the QVariants are copies, so each changed level has to be stored back
    // into the one above before the file is written.
    QVariantMap upper = tokens.value(QStringLiteral("@@-uppercase")).toMap();
    upper[VXSharedListFile::ItemNameKey] = QStringLiteral("Zap & Trim");
    tokens[QStringLiteral("@@-uppercase")] = upper;
    lists[VXSharedListFile::TokenInfoKey] = tokens;
    lists[VXSharedListFile::UserListsNamesKey] = QStringList { "Mine", "Yours & Theirs" };
    ASSERT_TRUE(agenttest::writeListFile(lists));
    app.agent->libDataChanged();
    // The agent must know the new name before the menu is filled, or the menu would still be built
    // from the old list.
    ASSERT_TRUE(menutest::spinUntil(
        [&] { return app.agent->nameForToken("@@-uppercase") == "Zap & Trim"; }));

    app.delegate->menuNeedsUpdate();
    QMenu *menu = app.delegate->statusMenu();
    // In a QMenu a single "&" marks a shortcut letter, so an item's raw text may differ from what
    // is displayed. The accessible name is used because it is the name as the user gets it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(accessible, nullptr);
    QStringList names;
    for (int i = 0; i < accessible->childCount(); ++i)
        names << accessible->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains("Zap & Trim")) << names.join('|').toStdString();
    QMenu *groups = menu->actions().first()->menu();
    ASSERT_NE(groups, nullptr);
    QAccessibleInterface *groupsAccessible = QAccessible::queryAccessibleInterface(groups);
    QStringList groupNames;
    for (int i = 0; i < groupsAccessible->childCount(); ++i)
        groupNames << groupsAccessible->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(groupNames.contains("Yours & Theirs")) << groupNames.join('|').toStdString();

    // Choosing that group makes exactly that name the current group.
    for (QAction *item : groups->actions())
        if (item->text().contains("Theirs"))
            item->trigger();
    // The menu's spelling of the name must not leak into the setting: the agent finds groups by
    // their exact names.
    EXPECT_EQ(app.delegate->currentGroup(), "Yours & Theirs");
}

TEST(StatusMenu, resetsAnIconNumberAboveThree)
{
    MenuApp app;
    app.defaults->setInteger(7, QStringLiteral("menubarIconID"));
    // Reading repairs the setting: 7 is answered with 0, and 0 is stored in its place. 3 is the
    // highest number that is kept.
    EXPECT_EQ(app.delegate->menubarIconID(), 0);
    EXPECT_EQ(app.defaults->integerForKey(QStringLiteral("menubarIconID")), 0);
    app.defaults->setInteger(3, QStringLiteral("menubarIconID"));
    EXPECT_EQ(app.delegate->menubarIconID(), 3);
}

TEST(StatusMenu, aCleanerWithoutAColourIsLoggedAndShownInBlack)
{
    MenuApp app;
    // Created before the call, because it has to be listening when the message is logged.
    vx::LogCapture log;
    const QList<QAction *> items
        = app.delegate->menuItemsForGroup(QStringLiteral(":Standard"), QFont(), app.delegate.get());
    EXPECT_TRUE(log.contains(QStringLiteral("Could not create color with: ")));
    // The list has no heading, so ":Standard" gives "Case", "Upper Case", "Lower Case", a
    // separator and "Zap Gremlins": five items, the last at index 4.
    ASSERT_EQ(items.size(), 5);
    EXPECT_FALSE(items[4]->property(VXStatusMenu::ColorProperty).isValid());
    // The items were not added to a menu, so the test deletes them itself.
    qDeleteAll(items);
}

TEST(StatusMenu, drawsColouredIndentedItems)
{
    MenuApp app;
    app.delegate->menuNeedsUpdate();
    QMenu *menu = app.delegate->statusMenu();
    // The menu isn't shown, so it has to be polished and sized by hand before its rows have a
    // geometry to grab.
    menu->ensurePolished();
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The red item's text is drawn red somewhere on its row.
    const QRect row = menu->actionGeometry(menu->actions().at(5));
    // The colour #cc0000 is 204, 0, 0. The limits leave room for letter edges blended with the
    // background, and the search stops at the first pixel that passes.
    bool red = false;
    for (int y = row.top(); y <= row.bottom() && !red; ++y)
        for (int x = row.left(); x <= row.right() && !red; ++x) {
            // Row positions are in logical pixels and the grabbed image is in device pixels, hence
            // the factor: at a ratio of 2, x = 10 is looked up at 20.
            const QColor pixel
                = image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
            red = pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90;
        }
    EXPECT_TRUE(red);
    // With the variable set, the grabbed menu is also saved as a picture; the result of the test
    // doesn't depend on it.
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(QStringLiteral("vermiloxmenu-menu.png")));
}

// An indented name is drawn as it would be with its indentation typed into the title, which
// Qt measures itself: the widest names were elided by the width of the indentation.
TEST(StatusMenu, drawsTheWidestIndentedNamesWhole)
{
    for (const char *name :
        { "Zap Gremlins", "Remove Formatting Characters", "Capitalize Every Word" }) {
        // Gives the picture of a menu's first row and its width in logical pixels, for a menu that
        // hasn't been shown.
        const auto rowOf = [](QMenu &menu) {
            menu.ensurePolished();
            menu.adjustSize();
            const QRect row = menu.actionGeometry(menu.actions().constFirst());
            return std::pair { menu.grab(row).toImage(), row.width() };
        };
        VXStatusMenu indented;
        VXStatusMenu::setIndentationLevel(indented.addAction(QString::fromUtf8(name)), 1);
        QMenu typed;
        // The same style makes the two pictures comparable. setStyle() takes no ownership, and
        // indented is declared first, so it outlives the menu that borrows its style.
        typed.setStyle(indented.style());
        // Four spaces in the title stand for one indentation level.
        typed.addAction(QString(4, u' ') + QString::fromUtf8(name));
        const auto [drawn, drawnWidth] = rowOf(indented);
        const auto [expected, expectedWidth] = rowOf(typed);
        // The row may be wider than the typed one but not narrower, because a narrower row would
        // cut the name.
        EXPECT_GE(drawnWidth, expectedWidth) << name;
        // The row up to its right margin, where a cut name would end in an ellipsis.
        const QRect text(
            0, 0, expected.width() - 8 * expected.devicePixelRatio(), expected.height());
        // Both pictures are cropped to the same rectangle, taken from the typed row, so extra
        // width on the indented side doesn't count as a difference.
        EXPECT_EQ(drawn.copy(text), expected.copy(text)) << name;
    }
}

} // namespace

namespace
{

TEST(MenuAppStart, takesTheSavedGroupAndShowsThePaletteWithoutATray)
{
    MenuApp app;
    // Stored before the launch, which is where the saved group is taken up.
    app.defaults->setObject(QStringLiteral("Mine"), QStringLiteral("SelectedGroup"));
    app.delegate->applicationDidFinishLaunching();
    EXPECT_EQ(app.delegate->currentGroup(), u"Mine");
    ASSERT_TRUE(app.delegate->statusItem());
    EXPECT_FALSE(app.delegate->statusItem()->icon().isNull());
    // No tray: the palette stands in for the status item, and says so.
    VXPalette *palette = app.delegate->palette();
    EXPECT_TRUE(palette->isVisible());
    EXPECT_TRUE(palette->showsNoTrayNotice());
    EXPECT_EQ(palette->selectedListName(), u"Mine");
    // Its menu button holds the status menu, Preferences and Quit included.
    auto *button = palette->findChild<QToolButton *>(QStringLiteral("menuButton"));
    ASSERT_TRUE(button);
    ASSERT_EQ(button->menu(), app.delegate->statusMenu());
    // Opening the menu would do this; emitting the signal by hand fills the menu without putting
    // it on the screen.
    Q_EMIT button->menu()->aboutToShow();
    QStringList titles;
    for (QAction *item : button->menu()->actions())
        titles << item->text();
    EXPECT_TRUE(titles.contains(u"Preferences…")) << titles.join(u'|').toStdString();
    EXPECT_TRUE(titles.contains(u"Quit"));
    // The window manager gives it no buttons to close it by: only the menu hides it.
    EXPECT_TRUE(palette->windowFlags() & Qt::FramelessWindowHint);

    // Hidden, it comes back when the application is started again.
    app.delegate->togglePalette();
    EXPECT_FALSE(palette->isVisible());
    // An empty argument list is a plain second start, with no request to carry out.
    app.delegate->reopen({});
    EXPECT_TRUE(palette->isVisible());
    EXPECT_TRUE(app.delegate->showPalette());
    // A window manager's close only hides it.
    palette->close();
    EXPECT_FALSE(palette->isVisible());
    // showPalette() tells whether the palette is meant to be shown. It has to follow a close that
    // came from outside, or it would still say yes while the window is hidden.
    EXPECT_FALSE(app.delegate->showPalette());
}

TEST(MenuAppStart, aFirstStartHasTheMainApplicationListTheCleanersAndSaysWhyThereAreNone)
{
    const struct {
        bool found;
        bool canStart;
        int starts;
        const char *notice;
    } cases[] = {
        { true, true, 1, "Waiting for Vermilox to list its cleaners\u2026" },
        { true, false, 1, "Vermilox could not be started to list its cleaners." },
        { false, true, 0,
            "Vermilox is not installed: it lists the cleaners Vermilox Menu offers." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notice);
        // The second argument leaves out the list file, which is what makes this a first start.
        MenuApp app(c.found, false);
        app.engineCanStart = c.canStart;
        app.defaults->setObject(QStringLiteral("Mine"), QStringLiteral("SelectedGroup"));
        app.delegate->applicationDidFinishLaunching();
        const QString notice = QString::fromUtf8(c.notice);
        VXPalette *palette = app.delegate->palette();
        auto *paletteNotice = palette->findChild<QLabel *>(QStringLiteral("listNotice"));
        ASSERT_TRUE(paletteNotice);
        // The start and the notice may both come after the launch has returned, so they are waited
        // for together.
        EXPECT_TRUE(menutest::spinUntil([&] {
            return app.engineStarts == c.starts && paletteNotice->text() == notice;
        })) << paletteNotice->text().toStdString();
        // isVisibleTo() asks whether the label would be seen in the palette, whether or not the
        // palette itself is on the screen.
        EXPECT_TRUE(paletteNotice->isVisibleTo(palette));

        // The menu says the same where the group's cleaners would be, and keeps the user's
        // group for when the list comes.
        app.delegate->menuNeedsUpdate();
        const QString menu = describe(app.delegate->statusMenu()).join(u'\n');
        EXPECT_TRUE(menu.contains(notice + QStringLiteral(" (x)"))) << menu.toStdString();
        // A missing list must not be taken for a deleted group, or the standard group would
        // replace the user's choice for good.
        EXPECT_EQ(app.delegate->currentGroup(), u"Mine");
        EXPECT_EQ(app.defaults->stringForKey(QStringLiteral("SelectedGroup")), u"Mine");

        // The list comes, announced as every change is: the menu and the palette fill.
        ASSERT_TRUE(menutest::installFixtureList());
        // The file alone isn't enough: the agent is told about it here, and the palette then fills
        // through the event loop.
        app.agent->libDataChanged();
        EXPECT_TRUE(menutest::spinUntil([&] { return !palette->activeSet().isEmpty(); }));
        EXPECT_FALSE(paletteNotice->isVisibleTo(palette));
        app.delegate->menuNeedsUpdate();
        const QString filled = describe(app.delegate->statusMenu()).join(u'\n');
        EXPECT_FALSE(filled.contains(notice)) << filled.toStdString();
        EXPECT_TRUE(filled.contains(QStringLiteral("Mine (x)"))) << filled.toStdString();
        // The count is unchanged after the list came, so its arrival did not start the main
        // application again.
        EXPECT_EQ(app.engineStarts, c.starts);
    }
}

TEST(MenuAppStart, withATrayThePaletteWaitsToBeAskedFor)
{
    MenuApp app;
    // Set before the launch, because the choice between tray and palette is made there.
    app.trayAvailable = true;
    app.delegate->applicationDidFinishLaunching();
    EXPECT_FALSE(app.delegate->palette()->isVisible());
    EXPECT_FALSE(app.delegate->palette()->showsNoTrayNotice());
    // A request of a later launch is carried out without bringing up the palette; a bare
    // start shows it.
    app.delegate->reopen({ QStringLiteral("--apply"), QStringLiteral("@@-uppercase") });
    // The cleaner is applied while the palette stays hidden, so a shortcut can run without a
    // window getting in its way.
    EXPECT_TRUE(app.journal.events.contains(u"clean:@@-uppercase"));
    EXPECT_FALSE(app.delegate->palette()->isVisible());
    app.delegate->reopen({});
    EXPECT_TRUE(app.delegate->palette()->isVisible());
}

TEST(MenuAppStart, theCommandLineIsCheckedBeforeAnythingRuns)
{
    MenuApp app;
    // An accepted case has an empty name, which every string contains, so the message is tested
    // just for the refused ones.
    const struct {
        QStringList arguments;
        bool accepted;
        const char *named; // what the message must name
    } cases[] = {
        { {}, true, "" },
        { { "--apply", "@@-uppercase" }, true, "" },
        { { "--apply", "#ZAVER" }, true, "" },
        { { "--apply", "Zap Gremlins" }, true, "" }, // a name will do
        { { "--show-group", ":Basics" }, true, "" },
        { { "--show-group", "#current" }, true, "" },
        { { "--apply", "#NO_SUCH_TOKEN" }, false, "#NO_SUCH_TOKEN" },
        { { "--apply", "@@-nothing" }, false, "@@-nothing" },
        { { "--apply" }, false, "--apply" },
        { { "--show-group", "No Such Group" }, false, "No Such Group" },
        { { "--frobnicate" }, false, "--frobnicate" },
    };
    for (const auto &c : cases) {
        // Declared inside the loop, so the message of one case can't satisfy the next.
        QString problem;
        EXPECT_EQ(
            VXMenuAppDelegate::checkCommandLine(c.arguments, *app.agent, &problem), c.accepted)
            << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.named))) << problem.toStdString();
    }

    // Before the main application first wrote its list, any cleaner may be asked for.
    agenttest::removeListFile();
    // A new agent, made after the file was removed, has no list to check against. That is why
    // "#ANY" passes here while "#NO_SUCH_TOKEN" was refused above.
    VXAgent empty;
    QString problem;
    EXPECT_TRUE(VXMenuAppDelegate::checkCommandLine({ "--apply", "#ANY" }, empty, &problem));
}

// The program itself, as a desktop shortcut or a script runs it.
TEST(MenuAppCommandLine, helpAndUnknownCleanersAnswerOnTheCommandLine)
{
    const QString program
        = qEnvironmentVariable("VERMILOX_BIN_DIR") + QStringLiteral("/VermiloxMenu");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "VermiloxMenu is not built";
    // Needed for the refusal below: without a list the program would accept any token.
    menutest::installFixtureList();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Runs the program to its end and returns its exit code, or -1 if it didn't exit normally,
    // when exitCode() has no meaning. Output and errors are read separately, to check which stream
    // a message goes to.
    const auto run = [&](const QStringList &arguments, QString *output, QString *errors) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(15000)) << arguments.join(u' ').toStdString();
        *output = QString::fromUtf8(process.readAllStandardOutput());
        *errors = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    QString output;
    QString errors;
    EXPECT_EQ(run({ QStringLiteral("--help") }, &output, &errors), 0);
    EXPECT_TRUE(output.startsWith(u"Usage: VermiloxMenu")) << output.toStdString();
    EXPECT_TRUE(output.contains(u"--apply TOKEN"));

    EXPECT_NE(
        run({ QStringLiteral("--apply"), QStringLiteral("#NO_SUCH_TOKEN") }, &output, &errors), 0);
    EXPECT_TRUE(errors.contains(u"#NO_SUCH_TOKEN")) << errors.toStdString();
    // The complaint goes to the error stream alone, so a script reading the output doesn't mistake
    // it for a result.
    EXPECT_TRUE(output.isEmpty());
}

// A script that reads what a request prints gets it, and its end, once the request is taken,
// also when no menu program ran before: the resident program the request leaves behind holds
// none of the script's pipes. (The time given is a guard against a hang, not a speed.)
TEST(MenuAppCommandLine, aRequestReturnsAndLeavesNoneOfTheCallersPipesHeld)
{
    const QString program
        = qEnvironmentVariable("VERMILOX_BIN_DIR") + QStringLiteral("/VermiloxMenu");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "VermiloxMenu is not built";
    const QString menu = QStringLiteral("com.quillfen.VermiloxMenu");
    // With a menu program already running the request would just be handed over, and the case
    // tested here, a request that has to leave one behind, wouldn't occur.
    ASSERT_FALSE(vx::RunningApplications::isRunning(menu));
    menutest::installFixtureList();
    // Set up before the script starts, so the program left running is ended on every way out, a
    // failed assertion included. It is ended by its bus name because it isn't a child this test
    // holds.
    const auto stopMenu = qScopeGuard([&] { vx::RunningApplications::terminate(menu, 10000); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess script;
    script.setProcessEnvironment(environment);
    // $(...) waits until all writers of the pipe have closed it, not just until the command ends,
    // so a resident program that inherited the pipe would hang it. The program's path is passed as
    // $0, which spares quoting it in the script.
    script.start(QStringLiteral("sh"),
        { QStringLiteral("-c"),
            QStringLiteral("out=$(\"$0\" --apply @@-uppercase 2>&1); printf '%s|%s' $? \"$out\""),
            program });
    const bool returned = script.waitForFinished(10000);
    // Killed and waited for before the assertion, so a script that hangs isn't left running when
    // the test fails.
    if (!returned) {
        script.kill();
        script.waitForFinished();
    }
    ASSERT_TRUE(returned) << "the script still waits for the end of the output";
    // Exit status 0, the bar from printf and nothing after it: the request succeeded without
    // printing to either stream.
    EXPECT_EQ(script.readAllStandardOutput(), "0|");
    // The request went to the program left running.
    EXPECT_TRUE(vx::RunningApplications::isRunning(menu));
}

} // namespace
