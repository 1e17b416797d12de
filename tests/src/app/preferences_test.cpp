/*
 * Checks the preferences window and the panes in it, from the order of the toolbar to what each
 * pane stores. Most tests give a window or pane a defaults domain of its own, act through its
 * controls or public methods, and read the defaults back; recording panes show when the window
 * tells a pane that it is shown or left. Alerts, file panels, beeps and the Services update are
 * scripted or counted. The data-file tests also read the result from disk through a second
 * database, so that data still in memory cannot pass for saved data.
 */
#include "src/app/preferencecontroller.h"

#include "apptestsupport.h"
#include "clients/hotkeys/groupcolor.h"
#include "model/vxdatabase.h"
#include "platform/core/bundle.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/workspace.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "platform/x11/modifierflags.h"
#include "src/app/defaultpreferences.h"
#include "src/app/prefgreppattern.h"
#include "src/app/prefsaddhotkey.h"
#include "src/app/prefspanes.h"
#include "src/app/prefsservices.h"
#include "src/app/systemcomponents.h"
#include "src/documents/window/vxprefsnewdocscontroller.h"
#include "src/documents/workspace/clipworkspacedefaults.h"
#include "widgets/keyboard/shortcuteditorview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using apptest::uniqueDomain;

// A pane that records what the window tells it.
class RecordingPane : public VXPrefsViewController
{
public:
    using VXPrefsViewController::VXPrefsViewController;
    void switchInView() override { calls.append(QStringLiteral("in")); }
    void switchOutView() override { calls.append(QStringLiteral("out")); }
    QStringList calls;
};

QVariantMap paneItem(const QString &className)
{
    // The class name is the one thing given; these items have neither a title nor an image of
    // their own.
    return { { QStringLiteral("classname"), className } };
}

// Panes a, b, c and the data-file pane, all recording panes, plus one of a class that does
// not exist.
QVariantMap testDescription()
{
    // The window creates panes by class name through this table, so the recording class has to be
    // entered before a window is built from the description.
    PreferenceController::paneClasses().insert(
        QStringLiteral("RecordingPane"), [](vx::UserDefaults &d) { return new RecordingPane(d); });
    // A QVariantMap iterates in key order, so an order starting with "c" can come from the list
    // alone. "b_mas" is listed without an item, and "ghost" has an item whose class cannot be
    // created.
    return {
        { QStringLiteral("items"),
            QVariantMap { { "a", paneItem("RecordingPane") }, { "b", paneItem("RecordingPane") },
                { "c", paneItem("RecordingPane") }, { "prefs_datafile", paneItem("RecordingPane") },
                { "ghost", paneItem("NoSuchController") } } },
        { QStringLiteral("order"),
            QStringList { "c", "tb_flexspace", "a", "b_mas", "prefs_datafile", "ghost", "b" } },
    };
}

RecordingPane *recording(const PreferenceController &window, const QString &identifier)
{
    // The cast is unchecked and holds just for panes described as RecordingPane; a pane that does
    // not exist gives null.
    return static_cast<RecordingPane *>(window.paneController(identifier));
}

TEST(PreferencesWindow, PaneOrderComesFromTheDescription)
{
    vx::UserDefaults defaults(uniqueDomain());
    {
        PreferenceController window(testDescription(), defaults);
        // "b_mas" drops out for want of an item and "prefs_datafile" because its setting is off.
        // "ghost" stays in the order although it has no pane.
        EXPECT_EQ(window.viewsOrder(), QStringList({ "c", "tb_flexspace", "a", "ghost", "b" }));
        QStringList toolbar;
        // The flexible space has an action without an object name; skipping such actions leaves
        // the buttons of the panes.
        for (QAction *action : window.findChild<QToolBar *>()->actions())
            if (!action->objectName().isEmpty())
                toolbar.append(action->objectName());
        EXPECT_EQ(toolbar, QStringList({ "c", "a", "ghost", "b" }));
        for (QAction *action : window.findChild<QToolBar *>()->actions()) {
            if (!action->objectName().isEmpty()) {
                EXPECT_EQ(action->icon().availableSizes(), QList<QSize> { QSize(32, 32) })
                    << "every pane's image at one size: " << action->objectName().toStdString();
            }
        }
        // Hidden from the toolbar, the data-file pane still exists; an unknown class does not.
        EXPECT_NE(window.paneController("prefs_datafile"), nullptr);
        EXPECT_EQ(window.paneController("ghost"), nullptr);
        // Loading a pane that could not be created fails instead of leaving an empty view.
        EXPECT_FALSE(window.loadPrefsViewNamed("ghost", true));
    }
    // With the setting on, a newly built window lists the data-file pane at its place in the
    // order, between "a" and "ghost".
    defaults.setBool(true, PreferenceController::ShowDataFilePrefKey);
    PreferenceController window(testDescription(), defaults);
    EXPECT_EQ(window.viewsOrder(),
        QStringList({ "c", "tb_flexspace", "a", "prefs_datafile", "ghost", "b" }));
}

TEST(PreferencesWindow, OpensOnTheRememberedPaneOrElseTheFirst)
{
    vx::UserDefaults defaults(uniqueDomain());
    // A name that is unknown, or listed without an item as "b_mas" is, falls back to "c", the
    // first pane in the order.
    const struct {
        const char *remembered;
        const char *shown;
    } cases[] = { { "a", "a" }, { "gone", "c" }, { "b_mas", "c" } };
    for (const auto &[remembered, shown] : cases) {
        defaults.setObject(QString::fromLatin1(remembered), PreferenceController::LastViewKey);
        PreferenceController window(testDescription(), defaults);
        window.showPreferenceWindow();
        EXPECT_EQ(window.currentController(), window.paneController(shown)) << remembered;
        // The fallback is written back too: "gone" is replaced by "c" in the defaults.
        EXPECT_EQ(defaults.stringForKey(PreferenceController::LastViewKey), shown);
        EXPECT_TRUE(window.toolbarItem(shown)->isChecked());
        EXPECT_TRUE(window.windowTitle().endsWith(" Preferences"))
            << window.windowTitle().toStdString();
    }
}

TEST(PreferencesWindow, PanesAreToldWhenTheyAreShownAndLeft)
{
    vx::UserDefaults defaults(uniqueDomain());
    PreferenceController window(testDescription(), defaults);
    window.showPreferenceWindow();
    // Leaves "c" and enters "a". Closing the window then tells "a" it is left, and showing it
    // again tells "a" it is entered, which gives in, out, in.
    window.toolbarItem("a")->trigger();
    window.loadPrefsViewNamed("a", true); // already shown: nothing new
    window.close();
    window.showPreferenceWindow();
    EXPECT_EQ(recording(window, "c")->calls, QStringList({ "in", "out" }));
    EXPECT_EQ(recording(window, "a")->calls, QStringList({ "in", "out", "in" }));
    EXPECT_EQ(defaults.stringForKey(PreferenceController::LastViewKey), "a");
    EXPECT_FALSE(window.changeFont(QFont())) << "the pane takes no font";
}

// The pane bar is reached by Tab like any control, and Escape or Ctrl+W closes the window
// (after the pane was told it is left).
TEST(PreferencesWindow, KeyboardReachesThePanesAndClosesTheWindow)
{
    vx::UserDefaults defaults(uniqueDomain());
    PreferenceController window(testDescription(), defaults);
    for (const char *pane : { "c", "a", "b" }) {
        QWidget *button = window.findChild<QToolBar *>()->widgetForAction(window.toolbarItem(pane));
        ASSERT_NE(button, nullptr);
        // The Tab bit is also part of wider policies such as StrongFocus, so it is tested as a bit
        // and not for equality.
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << pane;
    }
    window.showPreferenceWindow();
    // The window has to be active before the key is sent, or Escape might not reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Earlier calls stay in the list; counting them first lets mid() pick out what the key press
    // adds.
    qsizetype before = recording(window, "c")->calls.size();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible()) << "Escape";
    EXPECT_EQ(recording(window, "c")->calls.mid(before), QStringList { "out" });

    // Ctrl+W by its shortcut: a key event with Ctrl that closes the window would leave the
    // test's keyboard holding Ctrl for the tests after it.
    window.showPreferenceWindow();
    before = recording(window, "c")->calls.size();
    auto *close = window.findChild<QShortcut *>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->key(), QKeySequence(QKeySequence::Close));
    emit close->activated();
    EXPECT_FALSE(window.isVisible()) << "Ctrl+W";
    EXPECT_EQ(recording(window, "c")->calls.mid(before), QStringList { "out" });
}

// The New Document pane of the application's own description: plain or rich text for new
// documents, and the fonts they start with.
TEST(NewDocumentPane, ChoosesTheKindAndTheFontsOfNewDocuments)
{
    // Uses the description that comes with the application, so a missing or renamed pane there
    // shows up here.
    const QVariantMap description = vx::PropertyList::readFile(
        vx::Bundle::main().pathForResource(QStringLiteral("preferences"), QStringLiteral("plist")))
                                        .toMap();
    ASSERT_TRUE(description.value("order").toStringList().contains("prefs.newdocs"));
    // This test works on the standard defaults and not on a domain of its own, which is why the
    // font keys are removed at the end.
    vx::UserDefaults &standard = vx::UserDefaults::standard();
    standard.setBool(true, "NewDocTextFormat");
    PreferenceController window(description, standard);
    ASSERT_TRUE(window.loadPrefsViewNamed("prefs.newdocs", false));
    EXPECT_EQ(window.windowTitle(), "New Document Preferences");
    auto *format = window.currentController()->findChild<QComboBox *>("newDocTextFormat");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->currentText(), "Rich text");
    format->setCurrentIndex(1);
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so the
    // signal is sent by hand.
    emit format->activated(1);
    EXPECT_FALSE(standard.boolForKey("NewDocTextFormat"));

    QFont chosen(QStringLiteral("Serif"));
    chosen.setPointSizeF(21);
    auto *fonts = window.currentController()->findChild<VXPrefsNewDocsController *>();
    ASSERT_NE(fonts, nullptr);
    // Stands in for the font dialog. The lambda refers to the local font, which has to live until
    // the button method below has run.
    fonts->setFontChooser(
        [&chosen](const QFont &, QWidget *) { return std::optional<QFont>(chosen); });
    fonts->setPlainFontClicked();
    EXPECT_EQ(standard.doubleForKey("NewDocPlainFontSize"), 21);
    EXPECT_EQ(standard.stringForKey("NewDocPlainFont"), chosen.family());
    EXPECT_TRUE(fonts->findChild<QLabel *>("plainFontField")->text().endsWith(" 21"));
    standard.removeObject("NewDocPlainFont");
    standard.removeObject("NewDocPlainFontSize");
}

QList<QVariantMap> rows(std::initializer_list<std::pair<const char *, const char *>> items)
{
    // Builds rows in the form the menu is stored in, each a map with a title and a findValue.
    QList<QVariantMap> list;
    for (const auto &[title, find] : items)
        list.append({ { "title", title }, { "findValue", find } });
    return list;
}

TEST(RegexMenuPane, PastedLinesBecomeRows)
{
    vx::UserDefaults defaults(uniqueDomain());
    VXPrefGrepPatternController pane(defaults);
    pane.switchInView();
    // A tab separates title and pattern; the third cell and the blank line are dropped, and a line
    // without a tab gives a row that has no findValue at all.
    pane.pasteText("T\tF\textra\n\nX\n", -1);
    EXPECT_EQ(pane.grepItems(),
        (QList<QVariantMap> { { { "title", "T" }, { "findValue", "F" } }, { { "title", "X" } } }));
    // Before the row asked for, one after another.
    pane.pasteText("a\t1\nb\t2", 1);
    EXPECT_EQ(pane.grepItems().at(1).value("title"), "a");
    EXPECT_EQ(pane.grepItems().at(2).value("title"), "b");
    EXPECT_EQ(pane.grepItems().at(3).value("title"), "X");
    // A row without a pattern still gets its tab, so copied text keeps two cells for each row.
    EXPECT_EQ(pane.textForRows({ 0, 3 }), "T\tF\nX\t");
    // The first column shows the row's number counted from 1, so row 3 reads 4.
    EXPECT_EQ(pane.findChild<QTableWidget *>("table")->item(3, 0)->text(), "4");
}

TEST(RegexMenuPane, DraggedRowsLandWhereDroppedInTheirOrder)
{
    vx::UserDefaults defaults(uniqueDomain());
    QVariantList stored;
    for (const QVariantMap &row :
        rows({ { "0", "" }, { "1", "" }, { "2", "" }, { "3", "" }, { "4", "" }, { "5", "" } }))
        stored.append(row);
    // Stored before the pane is built, so that its list starts with these six rows.
    defaults.setObject(stored, VXPrefGrepPatternController::MenuKey);
    VXPrefGrepPatternController pane(defaults);
    pane.switchInView();
    // The titles are single digits, so joined together they show the order of the rows at a
    // glance.
    const auto titles = [&pane] {
        QString text;
        for (const QVariantMap &row : pane.grepItems())
            text += row.value("title").toString();
        return text;
    };
    // The target counts rows before the move. Taking out 0 and 2 leaves 1345, and position 5
    // becomes 3 since both came from above it, giving 134025. The order of the indexes passed in
    // does not matter.
    pane.moveRows({ 2, 0 }, 5); // below row 4
    EXPECT_EQ(titles(), "134025");
    // Row 4 holds "2" at this point, and moving it to the front gives 213405.
    pane.moveRows({ 4 }, 0);
    EXPECT_EQ(titles(), "213405");
    // Dropping the last row below itself leaves the order unchanged.
    pane.moveRows({ 5 }, 6);
    EXPECT_EQ(titles(), "213405");
}

TEST(RegexMenuPane, EditsAreStoredWhenThePaneIsLeft)
{
    vx::UserDefaults defaults(uniqueDomain());
    VXPrefGrepPatternController pane(defaults);
    pane.switchInView();
    pane.switchOutView();
    EXPECT_TRUE(defaults.objectForKey(VXPrefGrepPatternController::MenuKey).isValid())
        << "leaving writes the menu even when nothing changed";

    pane.addRow();
    auto *table = pane.findChild<QTableWidget *>("table");
    EXPECT_TRUE(pane.canRemove()) << "the new row is selected";
    // Column 0 holds the row number, column 1 the title and column 2 the pattern.
    table->item(0, 1)->setText("Digits");
    table->item(0, 2)->setText("\\d+");
    // The added row becomes the selected one, so delRow() removes it again and leaves the edited
    // row alone.
    pane.addRow();
    pane.delRow();
    // Still the empty list written by the first switchOutView(): edits stay in the pane until it
    // is left.
    EXPECT_EQ(defaults.arrayForKey(VXPrefGrepPatternController::MenuKey), QVariantList());
    pane.switchOutView();
    EXPECT_EQ(defaults.arrayForKey(VXPrefGrepPatternController::MenuKey),
        QVariantList({ QVariantMap { { "title", "Digits" }, { "findValue", "\\d+" } } }));
}

// Rows added before and after the window lost the focus are all stored when it closes, and
// are in the defaults file, not only in memory.
TEST(RegexMenuPane, EditsSurviveLeavingTheWindowAndComingBack)
{
    vx::UserDefaults defaults(uniqueDomain());
    const QVariantMap description {
        { QStringLiteral("items"),
            QVariantMap { { "prefs.grep", paneItem("VXPrefGrepPatternController") } } },
        { QStringLiteral("order"), QStringList { "prefs.grep" } },
    };
    PreferenceController window(description, defaults);
    window.showPreferenceWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The cast holds because the description names a single pane of this class.
    auto *pane = static_cast<VXPrefGrepPatternController *>(window.currentController());
    auto *table = pane->findChild<QTableWidget *>("table");
    const auto addTitled = [&](const QString &title) {
        pane->addRow();
        // Here a new row ends up last, so its index is one below the row count.
        table->item(table->rowCount() - 1, 1)->setText(title);
    };
    addTitled("one");
    addTitled("two");

    // A second window takes the focus away and gives it back, so "three" is added to a pane that
    // has seen its window deactivated without being left.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    addTitled("three");
    // Closing leaves the pane, and that is what stores the rows.
    window.close();

    const auto titles = [](const QVariantList &rows) {
        QStringList list;
        for (const QVariant &row : rows)
            list.append(row.toMap().value("title").toString());
        return list;
    };
    EXPECT_EQ(titles(defaults.arrayForKey(VXPrefGrepPatternController::MenuKey)),
        QStringList({ "one", "two", "three" }));
    // Reading the property list from disk shows that the rows were written out and are not just
    // held by the defaults object.
    const QVariantMap file = vx::PropertyList::readFile(defaults.filePath()).toMap();
    EXPECT_EQ(titles(file.value(VXPrefGrepPatternController::MenuKey).toList()),
        QStringList({ "one", "two", "three" }));

    window.showPreferenceWindow();
    EXPECT_EQ(table->rowCount(), 3) << "reopening shows every row";
}

// A Services group of the test: "MyList" with n cleaners.
PickerCatalogue servicesCatalogue(int count)
{
    PickerCatalogue catalogue;
    catalogue.userGroupNames = [] { return QStringList { "MyList", "Other" }; };
    // The count is captured by value because the function is called after this helper has
    // returned. Groups other than "MyList" have a single token.
    catalogue.tokensOfGroup = [count](const QString &group) {
        QStringList tokens;
        for (int i = 0; i < (group == "MyList" ? count : 1); ++i)
            tokens.append(QStringLiteral("t%1").arg(i));
        return tokens;
    };
    // Names differ from tokens, so a mix-up of the two would be visible.
    catalogue.nameForToken = [](const QString &token) { return token.toUpper(); };
    return catalogue;
}

class ServicesPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before a pane is built; without installed Services the shortcut table
        // stays empty.
        defaults.setBool(true, "ServicesInstalled");
        // The updater belongs to the class and not to one pane. It refers to this fixture, so
        // TearDown() replaces it with one that does nothing.
        VXPrefsServicesController::setServicesUpdater([this] { ++bundleWrites; });
        // The first hook, for opening addresses, is left empty; the second one counts beeps.
        vx::Workspace::setDesktopHooks({ {}, [this] {
                                            ++beeps;
                                            return true;
                                        } });
    }
    void TearDown() override
    {
        vx::Workspace::setDesktopHooks({});
        VXPrefsServicesController::setServicesUpdater([] {});
    }

    // Types the key into the shortcut cell of the row.
    void type(
        VXPrefsServicesController &pane, int row, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        auto *table = pane.findChild<QTableWidget *>("shortcutItems");
        const QModelIndex cell = table->model()->index(row, 1);
        // The key has to go to the cell's editor and not to the table, so the cell is opened for
        // editing and its editor is then found as the index widget.
        table->setCurrentIndex(cell);
        table->edit(cell);
        auto *editor = qobject_cast<ShortcutEditorView *>(table->indexWidget(cell));
        // A fatal assertion returns from this helper alone, so the calling test carries on and
        // fails at its own checks.
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, key, modifiers);
    }

    QString shown(VXPrefsServicesController &pane, int row)
    {
        return pane.findChild<QTableWidget *>("shortcutItems")->item(row, 1)->text();
    }

    vx::UserDefaults defaults { uniqueDomain() };
    int bundleWrites = 0;
    int beeps = 0;
};

TEST_F(ServicesPane, TypedKeysSetAndRemoveShortcuts)
{
    VXPrefsServicesController pane(defaults, servicesCatalogue(3));
    pane.show();
    const QString stored = SystemComponentsManager::ServicesShortcutsKey;

    // Alt is refused with one beep; neither the dictionary nor the cell changes.
    type(pane, 1, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(pane.shortcutDictionary().isEmpty());
    EXPECT_EQ(shown(pane, 1), "");

    // Ctrl is added without being typed, and Shift is kept in the case of the stored letter: "A"
    // stands for Ctrl+Shift+A and "k" for Ctrl+K.
    type(pane, 1, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(shown(pane, 1), "Ctrl+Shift+A");
    EXPECT_EQ(defaults.dictionaryForKey(stored), (QVariantMap { { "t1", "A" } }));
    // The refused key before this one did not cause a write.
    EXPECT_EQ(bundleWrites, 1) << "the Services bundle gets the shortcut";

    type(pane, 2, Qt::Key_K, Qt::NoModifier);
    EXPECT_EQ(shown(pane, 2), "Ctrl+K");
    EXPECT_EQ(defaults.dictionaryForKey(stored), (QVariantMap { { "t1", "A" }, { "t2", "k" } }));

    // Space clears the shortcut of its row. It counts as a valid entry, so the number of beeps
    // stays at one.
    type(pane, 1, Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(shown(pane, 1), "");
    EXPECT_EQ(defaults.dictionaryForKey(stored), (QVariantMap { { "t2", "k" } }));
    EXPECT_EQ(beeps, 1);

    // A later pane starts from what was stored.
    VXPrefsServicesController again(defaults, servicesCatalogue(3));
    EXPECT_EQ(shown(again, 2), "Ctrl+K");
}

TEST_F(ServicesPane, RejectedKeysBeepAndChangeNothing)
{
    // Calls the pane's check directly with shortcuts built by hand, including combinations that
    // are awkward to type.
    VXPrefsServicesController pane(defaults, servicesCatalogue(1));
    // Refused are Control, Command together with Option, a space with Shift, and a letter outside
    // ASCII. The tilde passes, so characters other than letters and digits can be used.
    const struct {
        KeyShortcut typed;
        bool stored;
    } cases[] = {
        { KeyShortcut(u'a', 0, vx::ModifierFlags::Control), false },
        { KeyShortcut(u'a', 0, vx::ModifierFlags::Command | vx::ModifierFlags::Option), false },
        { KeyShortcut(u' ', 0, vx::ModifierFlags::Shift), false },
        { KeyShortcut(u'é', 0, 0), false },
        { KeyShortcut(u'~', 0, vx::ModifierFlags::Shift | vx::ModifierFlags::Command), true },
    };
    for (const auto &c : cases) {
        // Beeps add up over the whole test, so each row compares with the count just before it.
        const int before = beeps;
        EXPECT_EQ(pane.applyTypedShortcut("t0", c.typed), c.stored)
            << c.typed.description().toStdString();
        EXPECT_EQ(beeps - before, c.stored ? 0 : 1);
    }
}

TEST_F(ServicesPane, LongGroupsWarnAndAnUninstalledServiceShowsNothing)
{
    // The warning begins at ten cleaners; nine is the longest list without it.
    const struct {
        int count;
        bool warns;
    } cases[] = { { 9, false }, { 10, true } };
    for (const auto &[count, warns] : cases) {
        VXPrefsServicesController pane(defaults, servicesCatalogue(count));
        // The pane itself is not on screen, so isVisible() would be false in both cases.
        // isVisibleTo() tells whether the label would appear together with the pane.
        EXPECT_EQ(pane.findChild<QLabel *>("largeItemCountWarningText")->isVisibleTo(&pane), warns);
        EXPECT_EQ(pane.findChild<QTableWidget *>("shortcutItems")->rowCount(), count);
    }
    defaults.setBool(false, "ServicesInstalled");
    VXPrefsServicesController pane(defaults, servicesCatalogue(4));
    EXPECT_EQ(pane.findChild<QTableWidget *>("shortcutItems")->rowCount(), 0);
    // The cleaners of the group are still known; it is the shortcut table that stays empty.
    EXPECT_EQ(pane.servicesList().size(), 4);
}

TEST_F(ServicesPane, ChoosingAGroupStoresItAndRewritesTheBundle)
{
    VXPrefsServicesController pane(defaults, servicesCatalogue(4));
    auto *menu = pane.findChild<QComboBox *>("servicesMenu");
    // With no group stored, the first one in the catalogue is selected.
    EXPECT_EQ(menu->currentText(), "MyList");
    menu->setCurrentIndex(1);
    // Called by hand to apply the choice. It stores the group, reloads the list with the single
    // token of "Other" and updates the bundle once.
    pane.updatePreferences();
    EXPECT_EQ(defaults.stringForKey("ServicesGroup"), "Other");
    EXPECT_EQ(pane.servicesList(), QStringList { "t0" });
    EXPECT_EQ(bundleWrites, 1);
}

TEST_F(ServicesPane, RemoveAllAsksFirst)
{
    // The shortcuts have to be stored before the pane is built, because it reads them when it
    // starts.
    defaults.setObject(QVariantMap { { "t0", "a" }, { "t1", "B" } },
        SystemComponentsManager::ServicesShortcutsKey);
    VXPrefsServicesController pane(defaults, servicesCatalogue(2));
    ASSERT_EQ(pane.shortcutDictionary().size(), 2);
    vx::ScopedScriptedAlerts alerts;
    // Answers are used in the order they are queued: the first removal meets Cancel, which is the
    // first button, and the second one is confirmed.
    alerts->enqueue(vx::Alerts::FirstButton);
    alerts->enqueue(vx::Alerts::SecondButton);
    pane.removeAllKeyShortcuts();
    EXPECT_EQ(pane.shortcutDictionary().size(), 2) << "Cancel keeps them";
    pane.removeAllKeyShortcuts();
    EXPECT_TRUE(pane.shortcutDictionary().isEmpty());
    // The removal reaches the defaults as well as the pane's own dictionary.
    EXPECT_EQ(
        defaults.dictionaryForKey(SystemComponentsManager::ServicesShortcutsKey), QVariantMap());
    ASSERT_EQ(alerts->shown().size(), 2);
    EXPECT_EQ(alerts->shown().first().buttons.first(), "Cancel");
}

class RecordingHotKeyDelegate : public AddHotKeyDelegate
{
public:
    void assignAction(VXPrefsAddHotKeyViewController *sheet) override
    {
        // The entry is taken at the moment of the click, so later changes to the sheet do not
        // alter what was recorded.
        entries.append(sheet->entryForHotKeyDefinition());
    }
    void cancelAction(VXPrefsAddHotKeyViewController *) override { ++cancels; }
    QList<QVariantMap> entries;
    int cancels = 0;
};

TEST(AddHotKeySheet, HandsBackTheDefinedEntry)
{
    PickerCatalogue catalogue;
    catalogue.builtinGroupNames = [] { return QStringList { "Library", ":Standard" }; };
    catalogue.userGroupNames = [] { return QStringList { "Mine" }; };
    // "Library" mixes a label and a spacer with two real cleaners, which shows how each kind of
    // token appears in the popup.
    catalogue.tokensOfGroup = [](const QString &group) {
        return group == "Library" ? QStringList { "#LABEL:Case", "t-up", "#SPACER", "t-low" }
                                  : QStringList();
    };
    // Cuts off the "t-" prefix, so the token "t-up" is shown as "up".
    catalogue.nameForToken = [](const QString &token) { return token.mid(2); };
    VXPrefsAddHotKeyViewController sheet(catalogue);
    RecordingHotKeyDelegate delegate;
    sheet.setDelegate(&delegate);

    auto *groups = sheet.findChild<QComboBox *>("groupPopup");
    auto *cleaners = sheet.findChild<QComboBox *>("applyPopup");
    QStringList groupItems;
    for (int i = 0; i < groups->count(); ++i)
        groupItems.append(groups->itemData(i).toString());
    // "Library" is missing because its cleaners fill the other popup. The empty entries are the
    // separators between the current group, the built-in groups and the user's own.
    EXPECT_EQ(groupItems, QStringList({ "#current", "", ":Standard", "", "Mine" }));
    // The label is left out but the spacer keeps a place at index 1, so "t-low" has index 2 and
    // not 1.
    EXPECT_EQ(cleaners->count(), 3);
    EXPECT_EQ(cleaners->itemText(0), "up");
    EXPECT_EQ(cleaners->itemData(2).toString(), "t-low");

    // The sheet starts with type 2, a single cleaner, which keeps the group popup disabled.
    EXPECT_EQ(sheet.actionType(), 2);
    EXPECT_FALSE(groups->isEnabled());
    auto *assign = sheet.findChild<QPushButton *>("assignButton");
    EXPECT_FALSE(assign->isEnabled());
    auto *recorder = sheet.findChild<ShortcutEdit *>("hotKey");
    // A shortcut is set in code and the sheet is then told about it by hand; until it knows of
    // one, nothing can be assigned.
    recorder->setKeyCombo(SRMakeKeyCombo(0, vx::ModifierFlags::Command));
    sheet.shortcutRecorderKeyComboDidChange(recorder, recorder->keyCombo());
    EXPECT_TRUE(assign->isEnabled());

    sheet.setActionType(1);
    // Index 0 is the entry for the current group, so the first assigned entry carries "#current"
    // as its data.
    groups->setCurrentIndex(0);
    assign->click();
    cleaners->setCurrentIndex(2);
    // Assigning does not use up the sheet: the same shortcut now goes with the chosen cleaner,
    // whose token becomes the data.
    sheet.setActionType(2);
    assign->click();
    sheet.findChild<QPushButton *>("cancelButton")->click();
    ASSERT_EQ(delegate.entries.size(), 2);
    EXPECT_EQ(delegate.entries.at(0),
        (QVariantMap { { "action_type", qint64(1) }, { "action_data", "#current" },
            { "code", qint64(0) }, { "flags", quint64(vx::ModifierFlags::Command) } }));
    EXPECT_EQ(delegate.entries.at(1).value("action_data"), "t-low");
    EXPECT_EQ(delegate.cancels, 1);
}

TEST(SkinPopup, HeadingIsDisabledAndTheStoredSkinSelected)
{
    vx::UserDefaults defaults(uniqueDomain());
    defaults.setInteger(3, ClipWorkspaceBorderKey);
    QComboBox popup;
    setupSkinPopup(&popup, defaults, QSize(20, 12));
    auto *model = qobject_cast<QStandardItemModel *>(popup.model());
    // The heading carries the value 0, which the loop below uses as well to leave it out.
    EXPECT_FALSE(model->item(popup.findData(0))->isEnabled());
    EXPECT_EQ(popup.currentData().toInt(), 3);
    // Every skin shows its picture: the colour the workspace frames its text with.
    for (int i = 0; i < popup.count(); ++i) {
        if (popup.itemData(i).toInt() == 0)
            continue;
        const QImage picture = popup.itemIcon(i).pixmap(QSize(20, 12)).toImage();
        ASSERT_FALSE(picture.isNull()) << popup.itemText(i).toStdString();
        // One pixel inside the picture is compared by rgb(), which leaves the alpha value out.
        EXPECT_EQ(picture.pixelColor(1, 1).rgb(),
            ClipWorkspaceDefaults::skinColor(popup.itemData(i).toInt()).rgb())
            << popup.itemText(i).toStdString();
    }
}

TEST(GeneralPane, CrashReportSwitchShowsAndStoresTheSetting)
{
    // A fresh profile sends nothing: the switch shows off until the user turns it on.
    vx::UserDefaults defaults(uniqueDomain());
    // Registered defaults are fallback values and are not saved as the user's own settings.
    defaults.registerDefaults(AppDefaultPreferences::registeredDefaults());
    EXPECT_EQ(GroupColor::fromArchivedData(defaults.dataForKey("CCEditorGroupColor")), GroupColor())
        << "the editor's group colour has its registered default too";
    VXPrefsGeneralController pane(defaults);
    auto *crashReports = pane.findChild<QCheckBox *>("enableCrashReports");
    ASSERT_NE(crashReports, nullptr);
    EXPECT_FALSE(crashReports->isChecked());
    crashReports->click();
    // The persistent domain holds what was really stored, so a registered fallback cannot make
    // this check pass.
    EXPECT_TRUE(
        defaults.persistentDomain().value(AppDefaultPreferences::EnableCrashReportsKey).toBool());
    crashReports->click();
    EXPECT_FALSE(defaults.boolForKey(AppDefaultPreferences::EnableCrashReportsKey));
}

TEST(InvisiblesColor, PickedColourIsStoredAndClearingFallsBackToTheDefault)
{
    vx::UserDefaults defaults(uniqueDomain());
    VXPrefsAppearanceController pane(defaults);
    auto *well = pane.findChild<ColorWell *>("colorWell");
    // Setting the colour on the well is enough for the pane to store it, as the check for archived
    // data shows.
    well->setColor(QColor(255, 0, 0));
    EXPECT_EQ(well->color().toRgb(), QColor(255, 0, 0));
    EXPECT_FALSE(defaults.dataForKey(InvisiblesColorKey).isEmpty());
    pane.findChild<QPushButton *>("clearInvisiblesColor")->click();
    // The key is removed and not overwritten with the default colour, so reading it finds no
    // object.
    EXPECT_FALSE(defaults.objectForKey(InvisiblesColorKey).isValid());
}

class DataFilePane : public ::testing::Test
{
protected:
    QString package(const QString &name) const { return dir.filePath(name); }
    void useDataFile(const QString &path)
    {
        // The place is kept as the text of a file address and not as a path, which is why the
        // tests turn it back with toLocalFile().
        defaults.setObject(QUrl::fromLocalFile(path).toString(), VXDatabase::DatafileURLKey);
    }
    QVariant storedIn(const QString &path)
    {
        // A second database with defaults of its own reads the file, so the answer comes from disk
        // and not from the memory of the database under test.
        vx::UserDefaults other(uniqueDomain());
        other.setObject(QUrl::fromLocalFile(path).toString(), VXDatabase::DatafileURLKey);
        VXDatabase reader(other);
        reader.startup();
        return reader.retrieveObjectForKey(VXDatabase::ZaRuvadMember);
    }

    QTemporaryDir dir;
    vx::UserDefaults defaults { uniqueDomain() };
    // Panels and alerts are scripted for the whole test: answers are queued before the call that
    // needs them, and the alerts shown add up.
    vx::ScopedScriptedFilePanels panels;
    vx::ScopedScriptedAlerts alerts;
};

TEST_F(DataFilePane, MovingTakesTheUnsavedDataAlongAndKeepsWritingThere)
{
    useDataFile(package("old.vermiloxdata"));
    VXDatabase database(defaults);
    database.startup();
    // Nothing writes the database before the move, so this value reaches the new place just if the
    // move saves it.
    database.storeObject(QVariantList { "unsaved" }, VXDatabase::ZaRuvadMember, 1);
    VXPrefsDatafileController pane(defaults, &database);

    panels->enqueueSave(package("moved.vermiloxdata"));
    ASSERT_TRUE(pane.moveDatafile());
    EXPECT_EQ(storedIn(package("moved.vermiloxdata")), QVariantList { "unsaved" });
    EXPECT_EQ(QUrl(defaults.stringForKey(VXDatabase::DatafileURLKey)).toLocalFile(),
        package("moved.vermiloxdata"));

    // After the move the open database has to write to the new place, without being started again.
    database.storeObject(QVariantList { "later" }, VXDatabase::ZaRuvadMember, 1);
    ASSERT_TRUE(database.writeDatabase());
    EXPECT_FALSE(QFileInfo::exists(package("old.vermiloxdata")))
        << "the old place is not written again";
    EXPECT_EQ(storedIn(package("moved.vermiloxdata")), QVariantList { "later" });

    // A cancelled panel, or a place that is taken, changes nothing; the taken place says so.
    EXPECT_FALSE(pane.moveDatafile());
    EXPECT_TRUE(alerts->shown().isEmpty());
    // An existing folder of that name, even an empty one, makes the place count as taken.
    ASSERT_TRUE(QDir().mkdir(package("taken.vermiloxdata")));
    panels->enqueueSave(package("taken.vermiloxdata"));
    EXPECT_FALSE(pane.moveDatafile());
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("taken.vermiloxdata")));
    EXPECT_TRUE(alerts->shown()[0].informativeText.contains(QStringLiteral("exists already")));
    EXPECT_EQ(QUrl(defaults.stringForKey(VXDatabase::DatafileURLKey)).toLocalFile(),
        package("moved.vermiloxdata"));
    EXPECT_EQ(storedIn(package("moved.vermiloxdata")), QVariantList { "later" });

    // A name without the extension gets it.
    panels->enqueueSave(package("renamed"));
    ASSERT_TRUE(pane.moveDatafile());
    EXPECT_EQ(QUrl(defaults.stringForKey(VXDatabase::DatafileURLKey)).toLocalFile(),
        package("renamed.vermiloxdata"));
}

// Another filesystem cannot take a rename: the package is copied, checked and only then
// removed from where it was.
TEST_F(DataFilePane, MovingToAnotherFilesystemCopiesChecksAndRemoves)
{
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/vx-datafile-XXXXXX"));
    struct stat here {
    }, there {};
    // On one filesystem the move could be a plain rename and the copying would not be tested, so
    // equal device numbers skip the test.
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0
        || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second filesystem at /dev/shm";
    useDataFile(package("home.vermiloxdata"));
    VXDatabase database(defaults);
    database.startup();
    database.storeObject(QVariantList { "travels" }, VXDatabase::ZaRuvadMember, 1);
    VXPrefsDatafileController pane(defaults, &database);

    const QString target = elsewhere.filePath(QStringLiteral("away.vermiloxdata"));
    panels->enqueueSave(target);
    // On failure the text of the alert is printed, since it tells which step of the move went
    // wrong.
    ASSERT_TRUE(pane.moveDatafile())
        << (alerts->shown().isEmpty() ? std::string()
                                      : alerts->shown()[0].informativeText.toStdString());
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(package("home.vermiloxdata")));
    EXPECT_EQ(storedIn(target), QVariantList { "travels" });
    // Hidden entries are listed too, so a partial copy under a dot name would be found.
    EXPECT_TRUE(
        QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        == QStringList { QStringLiteral("away.vermiloxdata") })
        << "no copy in progress is left beside it";
}

TEST_F(DataFilePane, ChoosingTakesDataPackagesOnly)
{
    useDataFile(package("current.vermiloxdata"));
    VXDatabase database(defaults);
    database.startup();
    VXPrefsDatafileController pane(defaults, &database);
    // One candidate is a folder without the extension, the other a plain file that merely has the
    // extension in the middle of its name.
    ASSERT_TRUE(QDir().mkdir(package("Documents")));
    apptest::writeFile(package("notes.vermiloxdata.txt"), "not a package");
    for (const char *name : { "Documents", "notes.vermiloxdata.txt" }) {
        panels->enqueueOpen(QStringList { package(name) });
        EXPECT_FALSE(pane.chooseDatafile()) << name;
        ASSERT_FALSE(alerts->shown().isEmpty());
        // Alerts add up over the loop, so the last one belongs to the current name.
        EXPECT_TRUE(alerts->shown().last().messageText.contains(QString::fromLatin1(name)));
    }
    EXPECT_EQ(QUrl(defaults.stringForKey(VXDatabase::DatafileURLKey)).toLocalFile(),
        package("current.vermiloxdata"));
    EXPECT_TRUE(QDir(package("Documents")).isEmpty()) << "a refused folder is left as it was";
}

TEST_F(DataFilePane, ChoosingSavesTheCurrentFileAndReadsTheChosenOne)
{
    // The defaults point at the file to be chosen just while a separate database fills it; they
    // are set to the current file before the database under test starts.
    useDataFile(package("chosen.vermiloxdata"));
    {
        VXDatabase writer(defaults);
        writer.startup();
        writer.storeObject(QVariantList { "chosen" }, VXDatabase::ZaRuvadMember, 1);
        ASSERT_TRUE(writer.writeDatabase());
    }
    useDataFile(package("current.vermiloxdata"));
    VXDatabase database(defaults);
    database.startup();
    database.storeObject(QVariantList { "current" }, VXDatabase::ZaRuvadMember, 1);
    VXPrefsDatafileController pane(defaults, &database);

    // The order matters: the current data has to be saved to its own file before the chosen one is
    // read, or "current" would be lost or end up in the wrong file.
    panels->enqueueOpen(QStringList { package("chosen.vermiloxdata") });
    ASSERT_TRUE(pane.chooseDatafile());
    EXPECT_EQ(database.retrieveObjectForKey(VXDatabase::ZaRuvadMember), QVariantList { "chosen" });
    EXPECT_EQ(storedIn(package("current.vermiloxdata")), QVariantList { "current" });
    // A write after the change goes to the chosen file and has to carry the data read from it.
    ASSERT_TRUE(database.writeDatabase());
    EXPECT_EQ(storedIn(package("chosen.vermiloxdata")), QVariantList { "chosen" })
        << "the old data is never written into the chosen file";
}

// Renders every pane of the application's window for a person to look at when
// VX_SCREENSHOT_DIR names a folder.
TEST(PreferencesWindow, PanesDraw)
{
    vx::UserDefaults defaults(uniqueDomain());
    defaults.setBool(true, PreferenceController::ShowDataFilePrefKey);
    defaults.setBool(true, "ServicesInstalled");
    // Two sample rows give the regex pane something to draw.
    defaults.setObject(
        QVariantList { QVariantMap { { "title", "Digits" }, { "findValue", "\\d+" } },
            QVariantMap { { "title", "Blank lines" }, { "findValue", "^\\s*$" } } },
        VXPrefGrepPatternController::MenuKey);
    const QString path = vx::Bundle::main().pathForResource("preferences", "plist");
    ASSERT_FALSE(path.isEmpty());
    PreferenceController window(vx::PropertyList::readFile(path).toMap(), defaults);
    window.showPreferenceWindow();
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    for (const QString &identifier : window.viewsOrder()) {
        // Each name in the application's own order has to load a pane; a pane class that cannot be
        // created would stop the test here.
        ASSERT_TRUE(window.loadPrefsViewNamed(identifier, true)) << identifier.toStdString();
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        // Dots in the name become dashes, so "prefs.newdocs" is saved as
        // preferences-prefs-newdocs.png. Without a folder the panes are still drawn and checked.
        if (!folder.isEmpty())
            image.save(folder
                + QStringLiteral("/preferences-%1.png").arg(QString(identifier).replace('.', '-')));
    }
}

} // namespace
