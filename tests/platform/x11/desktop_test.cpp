// The X11 layer against a real display: run under xvfb-run; skipped without a display.

#include "platform/core/log.h"
#include "platform/x11/activewindow.h"
#include "platform/x11/atspimenubar.h"
#include "platform/x11/xtestkeyboard.h"
#include "tests/platform/x11/targetwindow/targetwindow.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace
{

using x11test::TargetWindow;

// The second window is created last, so making the first one active shows that the call switches
// windows and does not just find the newest in front.
TEST(ActiveWindow, reportsAndSwitchesTheActiveWindow)
{
    VX_REQUIRE_X11_DISPLAY();
    // The two have different classes, so the class read back tells them apart as well as the id
    // does.
    TargetWindow first(
        { .text = QStringLiteral("one"), .windowClass = QStringLiteral("FirstTarget") });
    TargetWindow second(
        { .text = QStringLiteral("two"), .windowClass = QStringLiteral("SecondTarget") });
    ASSERT_TRUE(first.isReady() && second.isReady());

    ASSERT_TRUE(vx::ActiveWindow::activate(first.window()));
    vx::X11Window active = vx::ActiveWindow::current();
    EXPECT_EQ(active.id, first.window());
    EXPECT_EQ(active.processId, first.processId());
    EXPECT_EQ(active.className, u"FirstTarget");

    ASSERT_TRUE(vx::ActiveWindow::activate(second.window()));
    active = vx::ActiveWindow::current();
    EXPECT_EQ(active.id, second.window());
    EXPECT_EQ(active.className, u"SecondTarget");
}

TEST(ActiveWindow, cannotActivateAWindowThatIsGone)
{
    VX_REQUIRE_X11_DISPLAY();
    // Only the number is kept; the window itself goes with the inner block, so the calls below get
    // the id of a window that no longer exists.
    quint32 window = 0;
    {
        TargetWindow target({ .text = QStringLiteral("gone") });
        ASSERT_TRUE(target.isReady());
        window = target.window();
    }
    EXPECT_FALSE(vx::ActiveWindow::activate(window, 200));
    EXPECT_FALSE(vx::ActiveWindow::describe(window).isValid());
}

TEST(XTestKeyboard, typesIntoTheFocusedWindow)
{
    VX_REQUIRE_X11_DISPLAY();
    ASSERT_TRUE(vx::XTestKeyboard::isAvailable());
    TargetWindow target({ .text = QStringLiteral("ab") });
    ASSERT_TRUE(target.isReady());
    // Keys sent through XTest go to whichever window has the focus, so the target must be active
    // before the first one.
    ASSERT_TRUE(vx::ActiveWindow::activate(target.window()));

    // The two flags are Control and Shift, in this order: the second call below, with only the
    // last one set, types a capital "V".
    ASSERT_TRUE(vx::XTestKeyboard::sendKey(vx::XTestKeyboard::KeyC, false, false));
    // The key reaches the other process some time after the call returns, so the text is waited
    // for and not read at once.
    EXPECT_EQ(target.waitForText(QStringLiteral("abc")), u"abc");
    ASSERT_TRUE(vx::XTestKeyboard::sendKey(vx::XTestKeyboard::KeyV, false, true));
    EXPECT_EQ(target.waitForText(QStringLiteral("abcV")), u"abcV");
    // Control+A selects everything, so the next key replaces it.
    ASSERT_TRUE(vx::XTestKeyboard::sendKey(vx::XTestKeyboard::KeyA, true, false));
    // With "abcV" selected, a plain "c" leaves "c" alone; had the selection failed, the text would
    // be "abcVc".
    ASSERT_TRUE(vx::XTestKeyboard::sendKey(vx::XTestKeyboard::KeyC, false, false));
    EXPECT_EQ(target.waitForText(QStringLiteral("c")), u"c");
}

// A held modifier belongs to the display, not to one program, so it would combine with the key
// sent here.
TEST(XTestKeyboard, letsGoOfAModifierThePersonStillHolds)
{
    VX_REQUIRE_X11_DISPLAY();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool to hold a key down";
    TargetWindow target({ .text = QString() });
    ASSERT_TRUE(target.isReady());
    ASSERT_TRUE(vx::ActiveWindow::activate(target.window()));
    // Shift held (to leave the result on the clipboard) must not turn the key into another.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { "keydown", "shift" }), 0);
    // With Shift still in effect this would type "C", and the text would not become "c".
    ASSERT_TRUE(vx::XTestKeyboard::sendKey(vx::XTestKeyboard::KeyC, false, false));
    EXPECT_EQ(target.waitForText(QStringLiteral("c")), u"c");
    // The key stays down in the X server after xdotool has ended, so it is released for the tests
    // that follow.
    QProcess::execute(QStringLiteral("xdotool"), { "keyup", "shift" });
}

// Tests of other programs' accessible objects. Each starts a target of its own and finds its
// objects by process id.
class AtspiMenus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VX_REQUIRE_X11_DISPLAY();
        if (!vx::AtspiObject::busAvailable())
            GTEST_SKIP() << "no accessibility bus";
    }

    // The target's application object; the bridge registers a moment after the window shows.
    static vx::AtspiObject applicationOf(TargetWindow &target)
    {
        return waitFor(
            [&] { return vx::AtspiObject::applicationWithProcessId(target.processId()); });
    }
    static vx::AtspiObject focusedIn(TargetWindow &target)
    {
        return waitFor([&] { return vx::AtspiObject::focusedObjectOfProcess(target.processId()); });
    }

    // Asks again and again, without a pause, until an object is found or five seconds are over.
    // After that it returns the null object, so callers check for null before they use the result.
    static vx::AtspiObject waitFor(const std::function<vx::AtspiObject()> &find)
    {
        QElapsedTimer clock;
        clock.start();
        vx::AtspiObject found;
        while (found.isNull() && clock.elapsed() < 5000)
            found = find();
        return found;
    }
};

TEST_F(AtspiMenus, findsEditItemsByTheirControlKey)
{
    TargetWindow target({ .text = QStringLiteral("hello"), .accessible = true });
    ASSERT_TRUE(target.isReady());
    const vx::AtspiObject application = applicationOf(target);
    ASSERT_FALSE(application.isNull());
    // The menu bar is looked up by the title of its window, "Target".
    const vx::AtspiObject bar
        = vx::AtspiMenuBar::ofApplication(application, QStringLiteral("Target"));
    ASSERT_FALSE(bar.isNull());

    // The "&" that marks a mnemonic may be part of the name, so it is taken out before comparing.
    EXPECT_EQ(vx::AtspiMenuBar::itemWithShortcut(bar, u'C').name().remove(u'&'), u"Copy");
    EXPECT_EQ(vx::AtspiMenuBar::itemWithShortcut(bar, u'A').name().remove(u'&'), u"Select All");
    EXPECT_TRUE(vx::AtspiMenuBar::itemWithShortcut(bar, u'Z').isNull());

    // Control+Shift+C is another item; pressing it runs that item's action.
    const vx::AtspiObject special = vx::AtspiMenuBar::itemWithShortcut(bar, u'C', true);
    ASSERT_FALSE(special.isNull());
    EXPECT_TRUE(special.isEnabled());
    EXPECT_TRUE(special.press());
    EXPECT_EQ(target.waitForText(QStringLiteral("copy special")), u"copy special");
}

TEST_F(AtspiMenus, aWindowWithoutMenusOffersNoItems)
{
    // Accessible but without menus: the application is found, so the null result further down can
    // only come from the missing menu bar.
    TargetWindow target({ .text = QStringLiteral("hello"), .menu = false, .accessible = true });
    ASSERT_TRUE(target.isReady());
    const vx::AtspiObject application = applicationOf(target);
    ASSERT_FALSE(application.isNull());
    EXPECT_TRUE(vx::AtspiMenuBar::ofApplication(application, QStringLiteral("Target")).isNull());
    // Nor does a process that exposes nothing.
    EXPECT_TRUE(
        vx::AtspiObject::applicationWithProcessId(QCoreApplication::applicationPid()).isNull());
}

TEST_F(AtspiMenus, readsTheFocusedFieldAndWhereItSits)
{
    TargetWindow target({ .text = QStringLiteral("hello"), .accessible = true });
    ASSERT_TRUE(target.isReady());
    const vx::AtspiObject field = focusedIn(target);
    ASSERT_FALSE(field.isNull());

    EXPECT_TRUE(field.isEditableTextArea());
    EXPECT_EQ(field.value(), QVariant(QStringLiteral("hello")));
    EXPECT_EQ(field.processId(), target.processId());
    EXPECT_EQ(field.processName(), u"vxtargetwindow");
    EXPECT_EQ(field.window().name(), u"Target");
    EXPECT_EQ(field.window().role(), vx::AtspiObject::FrameRole);
    const vx::AtspiObject application = field.application();
    EXPECT_EQ(application.role(), vx::AtspiObject::ApplicationRole);
    EXPECT_EQ(application.processId(), target.processId());
    // Walking up from the field passes through its window to the application.
    EXPECT_FALSE(field.parent().isNull());
    // The parent is asked for its role, which shows that the window stands directly below the
    // application.
    EXPECT_EQ(field.window().parent().role(), vx::AtspiObject::ApplicationRole);

    // Neither the window nor a menu item is a place to type into, nor has a value.
    EXPECT_FALSE(field.window().isEditableTextArea());
    const vx::AtspiObject copy = vx::AtspiMenuBar::itemWithShortcut(
        vx::AtspiMenuBar::ofApplication(application, QStringLiteral("Target")), u'C');
    ASSERT_FALSE(copy.isNull());
    EXPECT_FALSE(copy.isEditableTextArea());
    EXPECT_EQ(copy.window().name(), u"Target");

    // The focus of the whole desktop is the active window's focused field.
    const vx::AtspiObject desktopFocus = waitFor([] { return vx::AtspiObject::focusedObject(); });
    EXPECT_EQ(desktopFocus.processId(), target.processId());
    EXPECT_EQ(desktopFocus.value(), QVariant(QStringLiteral("hello")));
}

TEST_F(AtspiMenus, writesValuesInTheirOwnKind)
{
    TargetWindow target({ .text = QStringLiteral("hello"), .accessible = true, .number = true });
    ASSERT_TRUE(target.isReady());
    const vx::AtspiObject field = focusedIn(target);
    ASSERT_FALSE(field.isNull());
    const vx::AtspiObject application = field.application();
    // Finds the spin box by its accessible name, going down a limited number of levels.
    const vx::AtspiObject number = application.findDescendant(
        [](const vx::AtspiObject &o) { return o.name() == u"Number"; }, 12);
    ASSERT_FALSE(number.isNull());
    EXPECT_EQ(number.value().toDouble(), 5.0);

    // Captures from here on, so that writes that succeed can be shown to log nothing and those
    // refused to log one line each.
    vx::LogCapture log;
    // Text goes into the field as text; a number into the spin box as a number.
    EXPECT_TRUE(field.setValue(QStringLiteral("cleaned")));
    EXPECT_EQ(target.waitForText(QStringLiteral("cleaned")), u"cleaned");
    EXPECT_TRUE(number.setValue(42));
    EXPECT_EQ(target.number(), u"42");
    EXPECT_TRUE(log.lines().isEmpty());

    // A text that is no number is refused, not written as zero.
    EXPECT_FALSE(number.setValue(QStringLiteral("lots")));
    // Still the 42 written before: the refused text has left the number alone.
    EXPECT_EQ(target.number(), u"42");
    // A menu item has no value to write.
    const vx::AtspiObject copy = vx::AtspiMenuBar::itemWithShortcut(
        vx::AtspiMenuBar::ofApplication(application, QStringLiteral("Target")), u'C');
    EXPECT_FALSE(copy.value().isValid());
    EXPECT_FALSE(copy.setValue(QStringLiteral("x")));
    // One line from the text refused by the spin box and one from the menu item. Asking the menu
    // item for its value logged nothing.
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines().last().endsWith(u"value is not a writeable attribute"));
}

TEST_F(AtspiMenus, anObjectOfAnApplicationThatQuitAnswersNothing)
{
    TargetWindow target({ .text = QStringLiteral("hello"), .accessible = true });
    ASSERT_TRUE(target.isReady());
    const vx::AtspiObject field = focusedIn(target);
    ASSERT_FALSE(field.isNull());
    // The field was found while the program ran and is kept past its end. Each question must then
    // give its empty answer: -1 for the process id, null objects, an invalid value, and false for
    // a write.
    target.quit();

    vx::LogCapture log;
    EXPECT_EQ(field.processId(), -1);
    EXPECT_TRUE(field.processName().isEmpty());
    EXPECT_TRUE(field.application().isNull());
    EXPECT_TRUE(field.window().isNull());
    EXPECT_FALSE(field.value().isValid());
    EXPECT_FALSE(field.isEditableTextArea());
    EXPECT_TRUE(field.attributeNames().isEmpty());
    EXPECT_FALSE(field.setValue(QStringLiteral("lost")));
    EXPECT_TRUE(vx::AtspiObject::focusedObjectOfProcess(target.processId()).isNull());
}

} // namespace
