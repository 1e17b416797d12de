// The whole road on an X display: a target window holds selected text, the menu's cleaner
// item is chosen, and the cleaned text replaces the selection. Run under xvfb-run (and a
// session bus for the accessible menus); skipped without a display.

#include "extras/vermiloxmenu/vxfrontapplications.h"
#include "platform/dbus/runningapplications.h"
#include "tests/extras/vermiloxmenu/desktop/onx11display.h"
#include "tests/extras/vermiloxmenu/menutestsupport.h"
#include "tests/platform/x11/targetwindow/targetwindow.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>

#include <gtest/gtest.h>

namespace
{

using menutest::onX11Display;

using x11test::TargetWindow;

// The delegate with the real desktop; which way it reached the window is noted.
struct DesktopMenuApp {
    std::unique_ptr<vx::UserDefaults> defaults;
    std::unique_ptr<VXAgent> agent;
    std::unique_ptr<VXMenuAppDelegate> delegate;
    QStringList ways;
    QStringList notices;

    explicit DesktopMenuApp(bool backends = true)
    {
        menutest::installFixtureList();
        defaults = std::make_unique<vx::UserDefaults>(menutest::freshDefaultsDomain());
        agent = std::make_unique<VXAgent>();
        VXMenuAppDelegate::Desktop desktop = VXMenuAppDelegate::Desktop::system(*agent);
        const auto real = desktop.focusedElement;
        desktop.focusedElement = [this, real](const vx::X11Window &window) {
            std::unique_ptr<VXUIElement> element = real(window);
            if (element)
                ways << (dynamic_cast<VXAccessibleMenuApplication *>(&element->application())
                        ? QStringLiteral("menus")
                        : QStringLiteral("keys"));
            return element;
        };
        if (!backends)
            desktop.canReachApplications = [] { return false; };
        desktop.notify = [this](const QString &message) { notices << message; };
        delegate = std::make_unique<VXMenuAppDelegate>(*defaults, *agent, std::move(desktop));
    }

    // What the user does: opens the status menu and chooses the cleaner.
    void choose(const QString &token)
    {
        Q_EMIT delegate->statusMenu()->aboutToShow();
        for (QAction *item : delegate->statusMenu()->actions())
            if (item->data().toString() == token) {
                item->trigger();
                return;
            }
        ADD_FAILURE() << "no menu item for " << token.toStdString();
    }
};

// Reads the field while this process serves the clipboard it owns.
QString fieldText(TargetWindow &target, const QString &expected)
{
    QString text;
    menutest::spinUntil([&] { return (text = target.text()) == expected; }, 5000);
    return text;
}

class MenuOnDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VX_REQUIRE_X11_DISPLAY();
        ASSERT_TRUE(onX11Display);
    }
};

TEST_F(MenuOnDesktop, replacesTheSelectionThroughKeys)
{
    TargetWindow target({ .text = QStringLiteral("hello world") });
    ASSERT_TRUE(target.isReady() && target.selectAll());
    ASSERT_TRUE(vx::ActiveWindow::activate(target.window()));
    DesktopMenuApp app;
    app.choose(QStringLiteral("@@-uppercase"));
    EXPECT_EQ(fieldText(target, QStringLiteral("HELLO WORLD")), u"HELLO WORLD");
    EXPECT_EQ(app.ways, QStringList { "keys" });
}

TEST_F(MenuOnDesktop, replacesTheSelectionThroughTheEditMenu)
{
    if (!vx::AtspiObject::busAvailable())
        GTEST_SKIP() << "no accessibility bus";
    TargetWindow target({ .text = QStringLiteral("hello world"), .accessible = true });
    ASSERT_TRUE(target.isReady() && target.selectAll());
    ASSERT_TRUE(vx::ActiveWindow::activate(target.window()));
    // The accessible tree appears a moment after the window.
    ASSERT_TRUE(menutest::spinUntil(
        [&] { return !vx::AtspiObject::applicationWithProcessId(target.processId()).isNull(); }));
    DesktopMenuApp app;
    app.choose(QStringLiteral("@@-uppercase"));
    EXPECT_EQ(fieldText(target, QStringLiteral("HELLO WORLD")), u"HELLO WORLD");
    EXPECT_EQ(app.ways, QStringList { "menus" });
}

TEST_F(MenuOnDesktop, aTerminalGetsShiftedKeys)
{
    // The terminal ignores plain Ctrl+C / Ctrl+V: only Ctrl+Shift ones get through.
    TargetWindow target({ .text = QStringLiteral("echo hi"),
        .windowClass = QStringLiteral("xterm"),
        .terminal = true,
        .menu = false });
    ASSERT_TRUE(target.isReady() && target.selectAll());
    ASSERT_TRUE(vx::ActiveWindow::activate(target.window()));
    DesktopMenuApp app;
    app.choose(QStringLiteral("@@-uppercase"));
    EXPECT_EQ(fieldText(target, QStringLiteral("ECHO HI")), u"ECHO HI");
}

TEST_F(MenuOnDesktop, cleansThroughTheEngine)
{
#ifndef VX_ENGINE_BUILT
    GTEST_SKIP() << "this build has no vermilox7 engine";
#endif
    const QString engine = VXAgent::engineBundleIdentifier();
    ASSERT_TRUE(vx::RunningApplications::terminate(engine, 10000));
    TargetWindow target({ .text = QStringLiteral("hello engine") });
    ASSERT_TRUE(target.isReady() && target.selectAll());
    ASSERT_TRUE(vx::ActiveWindow::activate(target.window()));
    DesktopMenuApp app;
    app.delegate->newAppActivated();
    // A built-in cleaner of the engine, which starts on the X display and cleans the clipboard.
    app.delegate->applyCleanerWithModifiers(QStringLiteral("#CONVERT_TO_UPPERCASE"), 0);
    EXPECT_EQ(fieldText(target, QStringLiteral("HELLO ENGINE")), u"HELLO ENGINE");
    EXPECT_TRUE(vx::RunningApplications::terminate(engine, 10000));
}

TEST_F(MenuOnDesktop, withoutAnyWayInCleansOnlyTheClipboard)
{
    TargetWindow target({ .text = QStringLiteral("hello world") });
    ASSERT_TRUE(target.isReady() && target.selectAll());
    ASSERT_TRUE(vx::ActiveWindow::activate(target.window()));
    QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    DesktopMenuApp app(false);
    app.choose(QStringLiteral("@@-uppercase"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"ON THE CLIPBOARD");
    EXPECT_EQ(target.text(), u"hello world");
    EXPECT_TRUE(app.ways.isEmpty());
    EXPECT_EQ(app.notices.size(), 1);
}

} // namespace
