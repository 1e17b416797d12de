// Hot keys on an X display: grabs made and refused, a hot key typed through XTest cleaning the
// selection of the window in front, with and without NumLock, and the command line a desktop
// shortcut runs handed to a running instance. Run under xvfb-run; skipped without a display.

#include "extras/vermiloxmenu/hotkeycenter.h"
#include "model/sharedlistfile.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/runningapplications.h"
#include "platform/x11/activewindow.h"
#include "platform/x11/keyboardlayout.h"
#include "platform/x11/keycodes.h"
#include "platform/x11/keygrabber.h"
#include "tests/extras/vermiloxmenu/desktop/onx11display.h"
#include "tests/extras/vermiloxmenu/menutestsupport.h"
#include "tests/platform/x11/targetwindow/targetwindow.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace
{

using menutest::onX11Display;

using x11test::TargetWindow;

constexpr quint32 ControlL = 0xffe3, AltL = 0xffe9, NumLock = 0xff7f;

quint8 keycodeOf(quint32 keysym)
{
    return quint8(vx::KeyboardLayout::current().keycodeForKeysym(keysym));
}

// Presses the keys in order and releases them in reverse, as a person typing a combination.
void typeCombination(const QList<quint8> &keycodes)
{
    xcb_connection_t *xcb = xcb_connect(nullptr, nullptr);
    for (quint8 key : keycodes)
        xcb_test_fake_input(xcb, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto key = keycodes.crbegin(); key != keycodes.crend(); ++key)
        xcb_test_fake_input(xcb, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
    xcb_disconnect(xcb);
}

QList<quint8> controlAltU()
{
    return { keycodeOf(ControlL), keycodeOf(AltL), quint8(vx::KeyCodes::x11Keycode(32)) };
}

class HotKeysOnDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VX_REQUIRE_X11_DISPLAY();
        ASSERT_TRUE(onX11Display);
        ASSERT_NE(vx::X11KeyGrabber::shared(), nullptr);
    }
};

TEST_F(HotKeysOnDesktop, oneHotKeyHoldsOneGrabAndTakenCombinationsAreRefused)
{
    HotKeyCenter &center = HotKeyCenter::sharedCenter();
    ASSERT_TRUE(center.hasBackend());
    vx::X11KeyGrabber &grabber = *vx::X11KeyGrabber::shared();
    const int grabsBefore = grabber.grabCount();
    auto hotKey = std::make_shared<HotKey>(QStringLiteral("k"), HotKeyCombo(40, 0x900)); // ⌘⌥K
    ASSERT_TRUE(center.registerHotKey(hotKey));
    const quint32 first = hotKey->carbonHotKeyID();
    ASSERT_TRUE(center.registerHotKey(hotKey));
    EXPECT_GT(hotKey->carbonHotKeyID(), first);
    EXPECT_EQ(grabber.grabCount(), grabsBefore + 1);
    center.unregisterHotKey(hotKey);
    EXPECT_EQ(grabber.grabCount(), grabsBefore);

    // Another client holds Ctrl+Alt+J (with NumLock off): the server refuses ours.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const auto j = xcb_keycode_t(vx::KeyCodes::x11Keycode(38));
    std::free(xcb_request_check(other,
        xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, j,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    auto taken = std::make_shared<HotKey>(QStringLiteral("j"), HotKeyCombo(38, 0x900));
    EXPECT_FALSE(center.registerHotKey(taken));
    EXPECT_EQ(grabber.grabCount(), grabsBefore);
    // Checked, so the server has freed it before we ask again.
    std::free(xcb_request_check(
        other, xcb_ungrab_key_checked(other, j, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)));
    xcb_disconnect(other);
    // Nothing of the refused grab stayed behind: the combination is free once the other lets go.
    EXPECT_TRUE(center.registerHotKey(taken));
    center.unregisterHotKey(taken);
}

// The menu-bar application on the real desktop, linked, with one hot key: Command+Option+U
// applies the upper-case cleaner.
struct HotKeyDesktopApp {
    std::unique_ptr<vx::UserDefaults> defaults;
    std::unique_ptr<VXAgent> agent;
    std::unique_ptr<VXMenuAppDelegate> delegate;

    HotKeyDesktopApp()
    {
        menutest::installFixtureList();
        defaults = std::make_unique<vx::UserDefaults>(menutest::freshDefaultsDomain());
        defaults->setObject(
            QVariantList { QVariantMap { { "code", 32 }, { "flags", 0x180000 },
                { "action_type", 2 }, { "action_data", VXAgent::UppercaseAction } } },
            QStringLiteral("HotKeys2"));
        agent = std::make_unique<VXAgent>();
        VXMenuAppDelegate::Desktop desktop = VXMenuAppDelegate::Desktop::system(*agent);
        desktop.vermiloxFound = true;
        desktop.notify = [](const QString &) {};
        delegate = std::make_unique<VXMenuAppDelegate>(*defaults, *agent, std::move(desktop));
        delegate->setupAllHotKeys();
    }
};

TEST_F(HotKeysOnDesktop, theHotKeyCleansTheSelectionOfTheWindowInFront)
{
    for (const bool numLock : { false, true }) {
        SCOPED_TRACE(numLock ? "NumLock on" : "NumLock off");
        TargetWindow target({ .text = QStringLiteral("hello world") });
        ASSERT_TRUE(target.isReady() && target.selectAll());
        ASSERT_TRUE(vx::ActiveWindow::activate(target.window()));
        HotKeyDesktopApp app;
        ASSERT_NE(HotKeyCenter::sharedCenter().hotKeyWithIdentifier("0"), nullptr);
        if (numLock)
            typeCombination({ keycodeOf(NumLock) });
        typeCombination(controlAltU());
        QString text;
        menutest::spinUntil([&] { return (text = target.text()) == u"HELLO WORLD"; }, 5000);
        if (numLock)
            typeCombination({ keycodeOf(NumLock) });
        EXPECT_EQ(text, u"HELLO WORLD");
    }
}

TEST_F(HotKeysOnDesktop, aRunningInstanceAppliesTheCleanerItIsHanded)
{
    menutest::installFixtureList();
    const QString program
        = qEnvironmentVariable("VERMILOX_BIN_DIR") + QStringLiteral("/VermiloxMenu");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "VermiloxMenu is not built";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess instance;
    instance.setProcessEnvironment(environment);
    instance.setProcessChannelMode(QProcess::ForwardedChannels);
    instance.start(program, {});
    const QString busName = QStringLiteral("com.quillfen.VermiloxMenu");
    ASSERT_TRUE(menutest::spinUntil(
        [&] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(busName).value();
        },
        10000));

    TargetWindow target({ .text = QStringLiteral("hello world") });
    ASSERT_TRUE(target.isReady() && target.selectAll());
    ASSERT_TRUE(vx::ActiveWindow::activate(target.window()));
#ifdef VX_ENGINE_BUILT
    // The engine's own upper-case cleaner, as a desktop shortcut would name it; the list file
    // names it, as the main application's does.
    const QString token = QStringLiteral("#CONVERT_TO_UPPERCASE");
    QVariantMap lists = vx::PropertyList::readFile(agenttest::listFilePath()).toMap();
    QVariantMap tokens = lists.value(VXSharedListFile::TokenInfoKey).toMap();
    tokens.insert(token, QVariantMap { { "name", "Upper Case" } });
    lists.insert(VXSharedListFile::TokenInfoKey, tokens);
    ASSERT_TRUE(agenttest::writeListFile(lists));
#else
    const QString token = VXAgent::UppercaseAction;
#endif
    QProcess launch;
    launch.setProcessEnvironment(environment);
    launch.start(program, { QStringLiteral("--apply"), token });
    // Handed over, the later launch ends at once.
    EXPECT_TRUE(launch.waitForFinished(10000));
    EXPECT_EQ(launch.exitCode(), 0);
    QString text;
    menutest::spinUntil([&] { return (text = target.text()) == u"HELLO WORLD"; }, 5000);
    EXPECT_EQ(text, u"HELLO WORLD");

#ifdef VX_ENGINE_BUILT
    EXPECT_TRUE(vx::RunningApplications::terminate(VXAgent::engineBundleIdentifier(), 10000));
#endif
    instance.terminate();
    if (!instance.waitForFinished(5000))
        instance.kill();
    instance.waitForFinished(2000);
}

} // namespace
