/*
 * Drives the picker window through its real widgets, found by object name, over a small in-memory
 * catalogue. Some tests only build the window and read its table. Those that run it modally queue
 * their answer before calling runModal, because that call returns only when the panel has ended.
 * The remembered group and window frame live in a shared defaults domain, so the fixture clears
 * them before a test starts. One test reaches the picker from outside, over the session bus, and
 * clicks it open from a timer while the reply is pending.
 */
#include "src/app/cleanerpickerwindow.h"

#include "common/foundation/shareddefaults.h"
#include "src/app/scriptingadaptor.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Two groups of three cleaners and a heading and a separator.
PickerCatalogue testCatalogue()
{
    // Static, so the lambdas below can use the tables without capturing them and a catalogue stays
    // usable after this function returns. A "#LABEL:" token becomes a heading row with the text
    // after the colon, and "#SPACER" becomes a separator row.
    static const QHash<QString, QStringList> groups {
        { QStringLiteral("Library"),
            { "#LABEL:Words", "t-alpha", "#SPACER", "t-gamma", "t-delta" } },
        { QStringLiteral(":Standard"), { "t-delta" } },
        { QStringLiteral("Mine"), { "t-gamma" } },
    };
    // The two marker tokens have no name here, so looking one up gives an empty string; the texts
    // of heading and separator rows do not come from this table.
    static const QHash<QString, QString> names { { "t-alpha", "Alpha Beta" },
        { "t-gamma", "Gamma" }, { "t-delta", "Delta" } };
    PickerCatalogue catalogue;
    catalogue.builtinGroupNames = [] { return QStringList { "Library", ":Standard" }; };
    catalogue.userGroupNames = [] { return QStringList { "Mine" }; };
    catalogue.hasGroup = [](const QString &name) { return groups.contains(name); };
    catalogue.tokensOfGroup = [](const QString &name) { return groups.value(name); };
    catalogue.nameForToken = [](const QString &token) { return names.value(token); };
    catalogue.descriptionForToken = [](const QString &) { return QString(); };
    catalogue.colorOfToken = [](const QString &, const QString &) { return QColor(Qt::darkRed); };
    return catalogue;
}

QStringList shownNames(const CleanerPickerWindow &picker)
{
    // Reads the first column of every row from top to bottom, headings and separators included, so
    // a test can compare both content and order. Each row needs an item in that column, as item()
    // gives null otherwise.
    auto *table = picker.window()->findChild<QTableWidget *>("cleanerListTableView");
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names.append(table->item(row, 0)->text());
    return names;
}

// Answers the next modal picker with a function of the test, once it is on screen.
void answerPickerWith(std::function<void(CleanerPickerPanel *)> answer)
{
    // A zero timer fires only when an event loop runs, here the one inside runModal, so this has
    // to be called first. Whatever the answer captures by reference must live until runModal
    // returns.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto *panel = qobject_cast<CleanerPickerPanel *>(QApplication::activeModalWidget());
        // A failed assertion leaves only this lambda, which keeps the answer from being run on a
        // null panel.
        ASSERT_NE(panel, nullptr);
        answer(panel);
    });
}

class CleanerPickerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A group or frame stored by an earlier test would otherwise change what the next picker
        // starts with, and would hide whether the picker stored anything itself.
        SharedUserDefaults defaults(CleanerPickerWindow::DefaultsDomain);
        defaults.removeObjectForKey("PickCleanerAlt.Group");
        defaults.removeObjectForKey("PickCleanerAlt.Frame");
        defaults.synchronize();
    }
};

TEST_F(CleanerPickerWindowTest, SearchWordsMatchAnyWordOfTheName)
{
    CleanerPickerWindow picker(testCatalogue());
    auto *search = picker.window()->findChild<QLineEdit *>("searchField");
    // One matching word is enough, in any case and anywhere in the name: "gam zzz" finds Gamma
    // although "zzz" matches nothing, and "a" finds Gamma and Delta by a letter inside them.
    // Spaces alone hold no word and find nothing. Delta belongs to two groups but is expected
    // once.
    const struct {
        const char *typed;
        QStringList shown;
    } cases[] = {
        { "gam zzz", { "Gamma" } },
        { "ALPHA delta", { "Alpha Beta", "Delta" } },
        { "   ", {} },
        { "a", { "Alpha Beta", "Gamma", "Delta" } },
    };
    for (const auto &c : cases) {
        search->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(shownNames(picker), c.shown) << c.typed;
    }
    // Clearing the search shows the whole group again, heading and separator included.
    search->clear();
    // An empty field is not the same as the field of three spaces above, which shows no rows.
    EXPECT_EQ(shownNames(picker), (QStringList { "Words", "Alpha Beta", " ", "Gamma", "Delta" }));
}

TEST_F(CleanerPickerWindowTest, HeadingsAndSeparatorsCannotBeChosen)
{
    CleanerPickerWindow picker(testCatalogue());
    auto *table = picker.window()->findChild<QTableWidget *>("cleanerListTableView");
    // The first choosable row is selected, not the heading.
    EXPECT_EQ(picker.selectedCleaner(), "t-alpha");
    // Rows are 0 heading, 1 Alpha Beta, 2 separator, 3 Gamma, 4 Delta. The division drops the
    // remainder, so a normal row of 31 pixels goes with a separator of 10.
    EXPECT_EQ(table->rowHeight(2), table->rowHeight(1) / 3);
    // Making a cell current normally selects it too, so an unselected item here shows that the row
    // itself refuses selection.
    table->setCurrentCell(2, 0);
    EXPECT_FALSE(table->item(2, 0)->isSelected());
    table->setCurrentCell(0, 0);
    EXPECT_FALSE(table->item(0, 0)->isSelected());
    // With no row selected the answer is this marker token, not an empty string.
    table->clearSelection();
    EXPECT_EQ(picker.selectedCleaner(), "#CANCEL");
}

// Hovering a cleaner tells what it does; "Edit Groups…" gives way to the groups editor.
TEST_F(CleanerPickerWindowTest, TooltipsDescribeAndEditGroupsLeavesForTheEditor)
{
    PickerCatalogue catalogue = testCatalogue();
    catalogue.descriptionForToken = [](const QString &token) {
        return token == "t-alpha" ? QStringLiteral("Removes <tags> & more") : QString();
    };
    CleanerPickerWindow picker(catalogue);
    auto *table = picker.window()->findChild<QTableWidget *>("cleanerListTableView");
    // The tooltip is rich text, so the description has to be escaped; "<tags>" would otherwise be
    // taken as markup and not be seen. A cleaner without a description gets its bare name, as
    // Gamma does below.
    EXPECT_EQ(table->item(1, 0)->toolTip(),
        "<p><b>Alpha Beta</b></p><p>Removes &lt;tags&gt; &amp; more</p>");
    EXPECT_EQ(table->item(3, 0)->toolTip(), "Gamma");

    auto *edit = picker.window()->findChild<QPushButton *>("editGroupButton");
    // The window has not been shown, so isVisible would be false in either case. isVisibleTo asks
    // whether the button would appear together with the window.
    EXPECT_FALSE(edit->isVisibleTo(picker.window())) << "nothing to edit with";
    int edits = 0;
    picker.setEditGroupsAction([&edits] { ++edits; });
    ASSERT_TRUE(edit->isVisibleTo(picker.window()));
    EXPECT_EQ(edit->text(), QStringLiteral("Edit Groups…"));
    answerPickerWith([edit](CleanerPickerPanel *) { edit->click(); });
    // Leaving for the editor returns 0, the same result as cancelling, so a caller does not take
    // it for a choice.
    EXPECT_EQ(picker.runModal(), 0) << "the picker gives way";
    // Lets pending events run before the count, so the action may also come after runModal has
    // returned.
    QCoreApplication::processEvents();
    EXPECT_EQ(edits, 1);
}

TEST_F(CleanerPickerWindowTest, UnknownGroupsFallBackToStandard)
{
    {
        SharedUserDefaults defaults(CleanerPickerWindow::DefaultsDomain);
        defaults.setObject(QStringLiteral("Deleted Group"), "PickCleanerAlt.Group");
        defaults.synchronize();
    }
    CleanerPickerWindow picker(testCatalogue());
    // "Deleted Group" is not in the catalogue. The fallback is ":Standard" and not Library, the
    // first group, and the popup has to follow the table.
    picker.restorePickerInfo();
    EXPECT_EQ(picker.selectedListName(), ":Standard");
    EXPECT_EQ(shownNames(picker), QStringList { "Delta" });
    EXPECT_EQ(picker.window()->findChild<QComboBox *>("namePopup")->currentText(), ":Standard");

    picker.setSelectedListName("Mine");
    EXPECT_EQ(shownNames(picker), QStringList { "Gamma" });
}

TEST_F(CleanerPickerWindowTest, EscapeDoesNothingAndCtrlWCancelsRememberingTheGroup)
{
    CleanerPickerWindow picker(testCatalogue());
    picker.setSelectedListName("Mine");
    answerPickerWith([](CleanerPickerPanel *panel) {
        QTest::keyClick(panel->focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(panel->isVisible());
        panel->close(); // the title bar cannot close it either
        EXPECT_TRUE(panel->isVisible());
        // The shortcut is sent to the search field to show that it still reaches the panel while
        // text is being typed.
        QTest::keyClick(
            panel->findChild<QLineEdit *>("searchField"), Qt::Key_W, Qt::ControlModifier);
    });
    EXPECT_EQ(picker.runModal(), 0);
    EXPECT_EQ(picker.selectedCleaner(), "t-gamma"); // a caller reads it only after a choice
    // SetUp removed both keys, so values found here were stored by this run, although it was
    // cancelled.
    const SharedUserDefaults defaults(CleanerPickerWindow::DefaultsDomain);
    EXPECT_EQ(defaults.stringForKey("PickCleanerAlt.Group"), "Mine");
    EXPECT_TRUE(defaults.stringForKey("PickCleanerAlt.Frame").has_value());
}

TEST_F(CleanerPickerWindowTest, KeyboardChoosesASearchedCleaner)
{
    CleanerPickerWindow picker(testCatalogue());
    answerPickerWith([](CleanerPickerPanel *panel) {
        QTest::keyClick(panel, Qt::Key_3, Qt::ControlModifier);
        QWidget *search = panel->findChild<QLineEdit *>("searchField");
        EXPECT_EQ(panel->focusWidget(), search);
        // Without a search the first choosable row, t-alpha, would be the answer. Typing narrows
        // the table to Delta and Return accepts it, so no row has to be clicked.
        QTest::keyClicks(search, "delta");
        QTest::keyClick(search, Qt::Key_Return);
    });
    EXPECT_EQ(picker.runModal(), CleanerPicker::ChoseCleaner);
    EXPECT_EQ(picker.selectedCleaner(), "t-delta");
}

TEST_F(CleanerPickerWindowTest, ScriptingRequestShowsThePickerAndAnswersTheChosenToken)
{
    QDBusConnection server = QDBusConnection::sessionBus();
    if (!server.isConnected())
        GTEST_SKIP() << "no session bus";
    // Has to outlive the registration, which is undone further down before this object goes out of
    // scope.
    QObject owner;
    ASSERT_TRUE(ScriptingAdaptor::registerOn(server, &owner));
    CleanerPicker::setFactory(
        [] { return std::make_unique<CleanerPickerWindow>(testCatalogue()); });

    // The request comes from another connection, as a script's would.
    QDBusConnection client
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "picker-test-client");
    // Addressed to the connection's unique name, so the test need not own a well-known bus name.
    QDBusMessage request = QDBusMessage::createMethodCall(server.baseService(),
        ScriptingAdaptor::ObjectPath, "com.quillfen.vermilox7.Scripting", "PickCleaner");
    // "Mine" holds only t-gamma, which is why that token is the expected reply.
    request.setArguments({ true, QStringLiteral("Mine") });

    bool shown = false;
    // The picker opens only when the request has come in over the bus, at no fixed moment, so the
    // timer looks for it every 10 ms. The flag keeps a later tick from clicking a second time.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *panel = qobject_cast<CleanerPickerPanel *>(QApplication::activeModalWidget());
        if (!panel || shown)
            return;
        shown = true;
        QTest::mouseClick(panel->findChild<QPushButton *>("selectButton"), Qt::LeftButton);
    });
    poll.start(10);
    // Client and server share this thread. A blocking call would stop the event loop that has to
    // serve the request, and could end only by its timeout of 10 seconds.
    QDBusPendingReply<QString> reply = client.asyncCall(request, 10000);
    QDBusPendingCallWatcher watcher(reply);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    loop.exec();
    poll.stop();

    // Undone before the checks, since a failing ASSERT returns at once and would leave the factory
    // and the bus object in place for later tests.
    CleanerPicker::setFactory(nullptr);
    server.unregisterObject(ScriptingAdaptor::ObjectPath);
    QDBusConnection::disconnectFromBus("picker-test-client");
    EXPECT_TRUE(shown);
    ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
    EXPECT_EQ(reply.value(), "t-gamma");
}

} // namespace

namespace
{

// Renders the picker for a person to look at when VX_SCREENSHOT_DIR names a folder.
TEST_F(CleanerPickerWindowTest, WindowDraws)
{
    CleanerPickerWindow picker(testCatalogue());
    // Rendering into a pixmap needs no window on screen. Without the variable the test still
    // checks that drawing gives a picture.
    const QPixmap picture = picker.window()->grab();
    ASSERT_FALSE(picture.isNull());
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        picture.save(folder + QStringLiteral("/cleaner-picker.png"));
}

} // namespace
