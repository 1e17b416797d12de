/*
 * Drives the cleaner-picking panel: its rows, search, colours, keys, queue of picks and answers
 * over D-Bus. A pick takes a starting group and a callback; the tests then work the panel through
 * widgets, keys or the picker's own calls and check the token that the callback receives. The
 * fixture swaps the static front-window functions for fakes, so a restored window lands in a list
 * and not on the desktop. select() and cancel() answer before they return, which the helpers count
 * on, while a queued pick is waited for by spinning the event loop.
 */
#include "extras/vermilox7agent/agentpickcleaner.h"

#include "agenttestfixture.h"
#include "extras/vermilox7agent/agentscripting.h"
#include "extras/vermilox7agent/agentservices.h"
#include "platform/core/pasteboard.h"
#include "tests/support/spinuntil.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace
{

class PickPanelTest : public agentfixture::AgentTest
{
protected:
    void SetUp() override
    {
        agentfixture::AgentTest::SetUp();
        picker = std::make_unique<AgentPickCleaner>(*agent);
        // frontWindow() hands out static state that outlives the test, so the real functions are
        // kept here for TearDown(). The fakes capture this: left in place, they would point to a
        // destroyed fixture.
        saved = AgentPickCleaner::frontWindow();
        AgentPickCleaner::frontWindow() = { [this] { return frontWindow; },
            [this](quint32 window) { restored.append(window); } };
    }
    void TearDown() override { AgentPickCleaner::frontWindow() = saved; }

    // Opens a pick, lets `act` work the panel, and answers what the pick answered.
    QString pick(const QString &startingGroup, std::function<void(AgentPickCleanerPanel &)> act)
    {
        // The callback writes to these locals by reference, so it has to run before this method
        // returns. It does, because cancel() below answers at once when act has left the pick
        // open.
        QString answer;
        bool answered = false;
        picker->pick(startingGroup, [&](const QString &token) {
            answer = token;
            answered = true;
        });
        act(*picker->window());
        // Whatever the test did, a panel still up is cancelled so the pick ends.
        if (!answered) {
            // Cancelling here gives the same answer as a cancel made by the test; this flag tells
            // the two apart. A later pick in the same test does not reset it.
            stillOpen = true;
            picker->cancel();
        }
        return answer;
    }

    // Keys as a person types them: to the control with the focus, shortcuts first.
    static void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Looked up for every key, as a shortcut such as Ctrl+1 moves the focus and the next key
        // has to follow it. With no focused widget the assertion leaves only this helper, not the
        // calling test.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }
    static void type(const QString &text)
    {
        // Qt's key codes for letters equal the codes of the capitals, hence toUpper(): "low" is
        // sent as Key_L, Key_O, Key_W. No Shift goes with them, so the field still receives small
        // letters.
        for (const QChar c : text)
            type(c.toUpper().unicode());
    }

    static void key(QWidget &widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Handed straight to the widget, past focus and shortcut lookup, so it needs no active
        // window. sendEvent() returns after delivery, which lets the event live on the stack.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&widget, &press);
    }

    QTableWidget &table()
    {
        return *picker->window()->findChild<QTableWidget *>("cleanerListTableView");
    }

    std::unique_ptr<AgentPickCleaner> picker;
    AgentPickCleaner::FrontWindow saved;
    quint32 frontWindow = 0x4200007;
    QList<quint32> restored;
    bool stillOpen = false;
};

TEST_F(PickPanelTest, SearchKeepsCleanersWhoseNameHoldsEveryWord)
{
    picker->window();
    picker->setSelectedListName("Library");
    // Words match parts of the label, in any order and letter case. "case up" finds Upper Case,
    // which holds both; Lower Case holds only the first. Spaces add no words, so a search of
    // spaces alone keeps the whole group in its order.
    const struct {
        QString search;
        QStringList tokens;
    } cases[] = {
        { "case", { "@@-uppercase", "@@-lowercase" } },
        { "case up", { "@@-uppercase" } },
        { "up  case ", { "@@-uppercase" } },
        { "   ", { "@@-uppercase", "@@-lowercase", "@@-capitalize", "@@-plaintext", "#ZAVER" } },
        { "nothing", {} },
    };
    for (const auto &c : cases) {
        picker->updateWithSearchString(c.search);
        EXPECT_EQ(picker->filteredList(), c.tokens) << c.search.toStdString();
        EXPECT_EQ(table().rowCount(), c.tokens.size());
    }
}

TEST_F(PickPanelTest, RowsShowLabelsSpacersAndColours)
{
    picker->window();
    picker->setSelectedListName(":Standard");
    QTableWidget &rows = table();
    // The count includes rows that are not cleaners: 0 is the heading, 1 and 2 the two case
    // cleaners, 3 the separator. Row numbers used for this group in other tests count them too.
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(rows.item(0, 0)->text(), "Case");
    EXPECT_FALSE(rows.item(0, 0)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(rows.item(1, 0)->text(), "Upper Case");
    EXPECT_EQ(rows.item(1, 0)->foreground().color(), QColor("#cc0000"));
    EXPECT_EQ(rows.item(3, 0)->text(), " ");
    EXPECT_FALSE(rows.item(3, 0)->flags() & Qt::ItemIsSelectable);
    EXPECT_LT(rows.rowHeight(3), rows.rowHeight(1));

    EXPECT_EQ(picker->toolTipForRow(1, Qt::NoModifier), "Upper Case");
    EXPECT_EQ(picker->toolTipForRow(1, Qt::ControlModifier), "Converts the text to upper case");
    EXPECT_TRUE(picker->toolTipForRow(0, Qt::NoModifier).isEmpty());
    EXPECT_TRUE(picker->toolTipForRow(3, Qt::NoModifier).isEmpty());

    // A search keeps each row's colour from its place in the group.
    picker->updateWithSearchString("upper");
    // Upper Case has moved from row 1 to row 0, where the unfiltered group has its heading. A
    // colour looked up by the visible row would come from the wrong entry.
    EXPECT_EQ(rows.item(0, 0)->foreground().color(), QColor("#cc0000"));

    auto *popup = picker->window()->findChild<QComboBox *>("namePopup");
    QStringList entries;
    for (int i = 0; i < popup->count(); ++i)
        entries.append(popup->itemText(i));
    EXPECT_EQ(entries, QStringList({ "Library", ":Standard", ":Basics", "", "Mine" }));
    EXPECT_EQ(popup->currentText(), ":Standard");
    // Hiding the user's lists takes away "Mine" and the empty entry before it: 5 - 2 = 3.
    picker->setHideUserLists(true);
    EXPECT_EQ(popup->count(), 3);
}

TEST_F(PickPanelTest, ReturnPicksTheSelectedRowAndRestoresTheFrontWindow)
{
    const QString answer = pick(":Basics", [&](AgentPickCleanerPanel &panel) {
        table().selectRow(1);
        key(panel, Qt::Key_Return);
    });
    EXPECT_EQ(answer, "@@-plaintext");
    EXPECT_EQ(AgentPickCleaner::selectedCleaner(), "@@-plaintext");
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(restored, QList<quint32> { frontWindow });
}

TEST_F(PickPanelTest, DoubleClickPicksTheClickedRow)
{
    // Emitting the signal does not move the table's selection, so the answer has to come from the
    // row number it carries: row 4 of Library is #ZAVER.
    const QString answer
        = pick("Library", [&](AgentPickCleanerPanel &) { emit table().cellDoubleClicked(4, 0); });
    EXPECT_EQ(answer, "#ZAVER");
}

TEST_F(PickPanelTest, EscapeIsIgnoredAndCtrlWCancels)
{
    bool openAfterEscape = false;
    bool closeRefused = false;
    const QString answer = pick("Library", [&](AgentPickCleanerPanel &panel) {
        key(panel, Qt::Key_Escape);
        openAfterEscape = panel.isVisible();
        panel.close();
        closeRefused = panel.isVisible();
        key(panel, Qt::Key_W, Qt::ControlModifier);
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(closeRefused);
    // Had Ctrl+W done nothing, pick() would have cancelled and returned the same answer; only this
    // check shows that the key did it.
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(answer, AgentPickCleaner::CancelAnswer);
    EXPECT_EQ(restored, QList<quint32> { frontWindow });
}

TEST_F(PickPanelTest, ChoosingWithNothingSelectedCancels)
{
    const QString answer = pick("Library", [&](AgentPickCleanerPanel &panel) {
        auto *search = panel.findChild<QLineEdit *>("searchField");
        search->setText("no such cleaner");
        // setText() emits textChanged but not textEdited, which Qt keeps for changes made by the
        // user. The signal is sent by hand so that the search runs.
        emit search->textEdited(search->text());
        panel.findChild<QPushButton *>("selectButton")->click();
    });
    EXPECT_EQ(answer, AgentPickCleaner::CancelAnswer);
}

TEST_F(PickPanelTest, NextPickKeepsGroupAndSearchUnlessAGroupIsGiven)
{
    pick(":Standard", [&](AgentPickCleanerPanel &panel) {
        auto *search = panel.findChild<QLineEdit *>("searchField");
        search->setText("Lower");
        emit search->textEdited(search->text());
        picker->cancel();
    });
    QStringList shown;
    // An empty group name keeps things as they were: the panel reopens on :Standard with the old
    // search still applied, so one cleaner is listed.
    pick(QString(), [&](AgentPickCleanerPanel &) { shown = picker->filteredList(); });
    EXPECT_EQ(picker->selectedListName(), ":Standard");
    EXPECT_EQ(picker->lastFilter(), "lower");
    EXPECT_EQ(shown, QStringList { "@@-lowercase" });

    pick(":Basics", [&](AgentPickCleanerPanel &) { shown = picker->filteredList(); });
    EXPECT_EQ(shown, QStringList({ "@@-capitalize", "@@-plaintext" }));
}

TEST_F(PickPanelTest, RendersTheGroupsRowsInTheirColours)
{
    AgentPickCleanerPanel *panel = picker->window();
    picker->setSelectedListName(":Standard");
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QTableWidget &rows = table();
    rows.clearSelection(); // a selected row is drawn in the selection's colours
    const QImage image = panel->grab().toImage();
    // Hidden before the assertions, so that a failed one does not leave the panel on the screen;
    // the pixels are already in image.
    panel->hide();
    ASSERT_FALSE(image.isNull());
    // Kept for a person to look at when asked to.
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath("pickcleaner.png"));

    // Counts the pixels of a row drawn near a colour (the text's edges are blended).
    const auto pixelsNear = [&](int row, const QColor &colour) {
        const QRect cell = rows.visualItemRect(rows.item(row, 0));
        // visualItemRect() answers in the viewport's coordinates, while the image covers the whole
        // panel, so the corner is mapped before pixels are read.
        const QRect area(rows.viewport()->mapTo(panel, cell.topLeft()), cell.size());
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Each channel may be off by up to 39. For #cc0000, which is (204, 0, 0), that
                // accepts red from 165 to 243 with green and blue from 0 to 39.
                if (qAbs(pixel.red() - colour.red()) < 40
                    && qAbs(pixel.green() - colour.green()) < 40
                    && qAbs(pixel.blue() - colour.blue()) < 40)
                    ++count;
            }
        return count;
    };
    // "Upper Case" is written in its group's red; the separator row holds no text at all.
    EXPECT_GT(pixelsNear(1, QColor("#cc0000")), 10);
    EXPECT_EQ(pixelsNear(3, QColor("#cc0000")), 0);
    const QColor text = rows.palette().color(QPalette::Text);
    // Text drawn in the default colour would slip past the check for red, so that colour is
    // counted too.
    EXPECT_EQ(pixelsNear(3, text), 0);
    // The heading "Case" is drawn, smaller than a cleaner's name.
    EXPECT_GT(pixelsNear(0, rows.item(0, 0)->foreground().color()), 5);
}

TEST_F(PickPanelTest, OpensReadyForTheKeyboard)
{
    // Ctrl+3, "low", Return: the search finds Lower Case and Return picks it.
    QWidget *focusAtOpen = nullptr;
    const QString answer = pick(":Standard", [&](AgentPickCleanerPanel &panel) {
        // focusWidget() is null without an active window, so keys would have nowhere to go. A
        // failed assertion leaves only the lambda; pick() then cancels, focusAtOpen stays null and
        // the check after it stops the test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        focusAtOpen = QApplication::focusWidget();
        type(Qt::Key_3, Qt::ControlModifier);
        type("low");
        type(Qt::Key_Return);
    });
    ASSERT_TRUE(focusAtOpen);
    EXPECT_EQ(focusAtOpen->objectName(), "searchField");
    EXPECT_EQ(answer, "@@-lowercase");

    // Return at once picks the first cleaner, below the group's heading.
    const QString first = pick(":Standard", [&](AgentPickCleanerPanel &panel) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        type(Qt::Key_Backspace); // the last search, selected, goes
        type(Qt::Key_Return);
    });
    EXPECT_EQ(first, "@@-uppercase");

    // Ctrl+1 reaches the group pop-up and Ctrl+2 the list; typing in the list searches, and
    // Ctrl+W cancels from any of them.
    QString focusAfterCtrl1;
    QString focusAfterCtrl2;
    QString searchAfterTyping;
    const QString cancelled = pick(":Standard", [&](AgentPickCleanerPanel &panel) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        type(Qt::Key_1, Qt::ControlModifier);
        focusAfterCtrl1 = QApplication::focusWidget()->objectName();
        type(Qt::Key_2, Qt::ControlModifier);
        focusAfterCtrl2 = QApplication::focusWidget()->objectName();
        // Typed while the table has the focus, so the letters reach the search field only if the
        // panel passes them on.
        type("zap");
        searchAfterTyping = panel.findChild<QLineEdit *>("searchField")->text();
        type(Qt::Key_1, Qt::ControlModifier);
        type(Qt::Key_W, Qt::ControlModifier);
    });
    EXPECT_EQ(focusAfterCtrl1, "namePopup");
    EXPECT_EQ(focusAfterCtrl2, "cleanerListTableView");
    EXPECT_EQ(searchAfterTyping, "zap");
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(cancelled, AgentPickCleaner::CancelAnswer);
}

TEST_F(PickPanelTest, ASecondPickWaitsForTheFirstsAnswer)
{
    QStringList answers;
    // Called on the picker directly, as the fixture's pick() ends its pick before it returns and
    // could not leave two waiting.
    picker->pick(":Basics", [&](const QString &token) { answers << "first:" + token; });
    picker->pick(":Standard", [&](const QString &token) { answers << "second:" + token; });
    EXPECT_TRUE(picker->isPicking());
    // The open pick counts as pending until it is answered, so one shown and one queued make 2.
    EXPECT_EQ(picker->pendingPicks(), 2);
    // The panel shows the first pick's group; the second did not cancel it.
    EXPECT_EQ(picker->selectedListName(), ":Basics");
    EXPECT_TRUE(answers.isEmpty());

    table().selectRow(1);
    picker->select();
    EXPECT_EQ(answers, QStringList { "first:@@-plaintext" });
    // Then the panel opens again, for the second.
    ASSERT_TRUE(vxtest::spinUntil([&] { return picker->isPicking(); }));
    EXPECT_TRUE(picker->window()->isVisible());
    EXPECT_EQ(picker->selectedListName(), ":Standard");
    picker->cancel();
    EXPECT_EQ(answers, QStringList({ "first:@@-plaintext", "second:#CANCEL" }));
    EXPECT_EQ(picker->pendingPicks(), 0);
    EXPECT_EQ(restored, QList<quint32>({ frontWindow, frontWindow }));
}

TEST_F(PickPanelTest, AScriptedPickIsAnsweredWhenTheUserAnswers)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "no session bus";
    AgentScripting scripting(
        *agent, [this](const QString &group, agentcmd::VXCmdPickCleaner::Answer answer) {
            // Only passes the group and the callback on. The D-Bus reply is sent when the picker
            // later calls that callback, so the call does not hold up the agent meanwhile.
            picker->pick(group, std::move(answer));
        });
    ASSERT_TRUE(scripting.registerOn(bus));
    // The script is another connection, as a shell's gdbus would be.
    QDBusConnection script
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "pick-script");
    // Addresses the agent by its unique bus name, so no service name has to be claimed. The call
    // must be asynchronous: the agent answers from this same thread, which a blocking call would
    // hold. 600000 ms is ten minutes, so a pick left open for a while does not time out.
    const auto call = [&](const QString &method, const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(bus.baseService(),
            AgentScripting::ObjectPath, "com.quillfen.vermilox7.agent.Scripting", method);
        message.setArguments(arguments);
        return script.asyncCall(message, 600000);
    };

    // The first argument chooses the form of the reply: false gives the cleaner's name, "Lower
    // Case" below, and true its token, "@@-capitalize".
    QDBusPendingReply<QString> first = call("PickCleaner", { false, QString(":Standard") });
    QDBusPendingReply<QString> second = call("PickCleaner", { true, QString(":Basics") });
    ASSERT_TRUE(vxtest::spinUntil([&] { return picker->pendingPicks() == 2; }));
    // The agent goes on answering while the person chooses.
    QDBusPendingReply<QStringList> groups = call("GroupNames", { QString("user") });
    // The agent is this process: its event loop serves the calls while the test waits.
    // A reply comes in on the script's own connection thread: a watcher wakes this one.
    const auto finished = [](const QDBusPendingCall &call) {
        QDBusPendingCallWatcher watcher(call);
        return vxtest::spinUntil([&] { return watcher.isFinished(); }, 20000);
    };
    ASSERT_TRUE(finished(groups));
    EXPECT_EQ(groups.value(), QStringList { "Mine" });
    // GroupNames was sent last and is answered first, so an open pick does not block other calls.
    EXPECT_FALSE(first.isFinished());

    table().selectRow(2); // Lower Case
    picker->select();
    ASSERT_TRUE(finished(first));
    ASSERT_FALSE(first.isError()) << first.error().message().toStdString();
    EXPECT_EQ(first.value(), "Lower Case");
    EXPECT_FALSE(second.isFinished());

    // The second pick has to be open before a row is selected, or the selection could fall on the
    // first pick's group.
    ASSERT_TRUE(vxtest::spinUntil([&] { return picker->isPicking(); }));
    table().selectRow(0);
    picker->select();
    ASSERT_TRUE(finished(second));
    ASSERT_FALSE(second.isError()) << second.error().message().toStdString();
    EXPECT_EQ(second.value(), "@@-capitalize");
    bus.unregisterObject(AgentScripting::ObjectPath);

    // A Services request that asks for a pick is answered once the pasteboard is cleaned.
    VXAgentServices services(
        *agent, [this](const QString &group, agentcmd::VXCmdPickCleaner::Answer answer) {
            picker->pick(group, std::move(answer));
        });
    ASSERT_TRUE(services.registerOn(bus));
    // A pasteboard of its own keeps the test off the user's clipboard; its name travels in the
    // request so that the service can find it.
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    pasteboard.clearContents();
    pasteboard.setString("quiet words", QString::fromLatin1(vx::PasteboardTypeString));
    QDBusMessage request = QDBusMessage::createMethodCall(bus.baseService(),
        VXAgentServices::ObjectPath, "com.quillfen.vermilox7.agent.Services", "CleanText");
    request.setArguments({ pasteboard.name(), VXAgentServices::PickUserData });
    QDBusPendingCall service = script.asyncCall(request, 600000);
    ASSERT_TRUE(vxtest::spinUntil([&] { return picker->isPicking(); }));
    EXPECT_FALSE(service.isFinished());
    // Library has no heading, so its row 0 is a cleaner; in :Standard the same row could not be
    // selected.
    picker->setSelectedListName("Library");
    table().selectRow(0); // Upper Case, cleaned here without the engine
    picker->select();
    ASSERT_TRUE(finished(service));
    EXPECT_FALSE(service.isError()) << service.error().message().toStdString();
    EXPECT_EQ(
        pasteboard.stringForType(QString::fromLatin1(vx::PasteboardTypeString)), "QUIET WORDS");
    pasteboard.releaseGlobally();
    bus.unregisterObject(VXAgentServices::ObjectPath);
    QDBusConnection::disconnectFromBus("pick-script");
}

} // namespace
