/*
 * Drives the About window, the support window and the exception handler, and reads the results
 * back from widgets, stored settings, the log and the alerts shown. The support tests share a
 * fixture that gives each of them a settings domain of its own, filled with the default
 * preferences first. The handler tests work on process-wide state, the installed alerts and the
 * terminate handler, so they save or clear it around their checks. With VX_SCREENSHOT_DIR set, the
 * two window tests also save pictures.
 */
#include "apptestsupport.h"

#include "model/clientcleanerlibrary.h"
#include "platform/core/attributes.h"
#include "platform/core/bundle.h"
#include "platform/core/error.h"
#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "src/app/about/aboutcontroller.h"
#include "src/app/about/exceptionhandler.h"
#include "src/app/about/supportcontroller.h"
#include "src/app/defaultpreferences.h"
#include "src/app/firsttime.h"
#include "src/editor/popovers/cleanerstatisticscontroller.h"
#include "src/engine/core/statsmanager.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace
{

// Without a font attribute at the index the result is a default-constructed Font, so a missing
// font shows up as a failed comparison.
vx::Font fontOf(const vx::AttributedString &text, qsizetype index)
{
    return text.attributesAt(index).value(QLatin1String(vx::FontAttributeName)).value<vx::Font>();
}

TEST(AboutName, RegisteredMarkFollowsThePlainName)
{
    vx::Font font;
    font.family = QStringLiteral("Sans");
    font.pointSize = 22;
    font.bold = true;
    const vx::AttributedString name(QStringLiteral("Vermilox 7"),
        { { QLatin1String(vx::FontAttributeName), QVariant::fromValue(font) } });
    const vx::AttributedString fixed
        = AboutController::fixedUpAttributedName(name, QStringLiteral("Vermilox"));
    EXPECT_EQ(fixed.string(), QStringLiteral("Vermilox® 7"));
    // "Vermilox" fills indexes 0 to 7, so the mark lands at 8 and the space that was there moves
    // to 9.
    EXPECT_EQ(
        fixed.attributesAt(8).value(QLatin1String(vx::SuperscriptAttributeName)).toLongLong(), 1);
    EXPECT_EQ(fontOf(fixed, 8).family, QStringLiteral("Sans"));
    // The mark takes half the size of the name: 22 points become 11.
    EXPECT_EQ(fontOf(fixed, 8).pointSize, 11);
    // The rest keeps its look, the space after the mark included.
    EXPECT_FALSE(fixed.attributesAt(9).contains(QLatin1String(vx::SuperscriptAttributeName)));
    EXPECT_EQ(fontOf(fixed, 9), font);
    EXPECT_EQ(fontOf(fixed, 0), font);

    // The plain name does not occur in this text, so it must come back unchanged.
    const vx::AttributedString other(QStringLiteral("Cleaner 7"));
    EXPECT_EQ(AboutController::fixedUpAttributedName(other, QStringLiteral("Vermilox")), other);
}

TEST(AboutWindow, ShowsVersionAndTextCleaned)
{
    // Declared before the window, so it is in force while the labels are filled and is destroyed
    // after the window.
    apptest::ScopedApplicationVersion version(QStringLiteral("7.0"));
    AboutController about;
    EXPECT_EQ(about.textProcessedLabel()->text(),
        QStringLiteral("Text cleaned:  ") + StatsManager::stringWithAmountOfTextProcessed());
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("appVersion"))->text(),
        QStringLiteral("Version 7.0"));
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("appVersionInfo"))->text(),
        QStringLiteral("(build 7.0, 64-bit)"));
    EXPECT_TRUE(about.appName()->text().contains(QStringLiteral("®")));

    about.show();
    about.statsBtn()->click();
    ASSERT_NE(about.statsPopover(), nullptr);
    EXPECT_TRUE(about.statsPopover()->isShown());
    auto *statistics = qobject_cast<CleanerStatisticsController *>(
        about.statsPopover()->contentViewController());
    ASSERT_NE(statistics, nullptr);
    // Each showing gets a fresh statistics view.
    about.showCleanerStatistics();
    // The earlier pointer is only compared here, not followed, since the controller behind it may
    // be gone by now.
    EXPECT_NE(about.statsPopover()->contentViewController(), statistics);
    EXPECT_TRUE(about.statsPopover()->isShown());

    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // The popover is a window of its own, so it is grabbed separately and closed before the
        // About window's picture is taken.
        if (QWidget *popup = about.statsPopover()->popupWindow())
            popup->grab().save(folder + QStringLiteral("/about-statistics.png"));
        about.statsPopover()->performClose();
        about.grab().save(folder + QStringLiteral("/about.png"));
    }
    about.statsPopover()->performClose();
}

class SupportTest : public ::testing::Test
{
protected:
    SupportTest()
        : defaults(apptest::uniqueDomain())
    {
        AppDefaultPreferences::setupDefaultPreferences(defaults);
    }
    // Lists object names in tab order, so a comparison checks which tabs exist and their order
    // without depending on the visible titles.
    QStringList tabNames(const SupportController &support) const
    {
        QStringList names;
        for (int i = 0; i < support.tabArea()->count(); ++i)
            names.append(support.tabArea()->widget(i)->objectName());
        return names;
    }
    vx::UserDefaults defaults;
};

TEST_F(SupportTest, DeveloperTabOnlyWhenAskedFor)
{
    {
        // The inner scope destroys this controller before the setting changes; the second one is
        // built afterwards and has to find the setting at construction.
        SupportController support(defaults);
        EXPECT_EQ(tabNames(support), QStringList { QStringLiteral("troubleshooting") });
        const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            support.grab().save(folder + QStringLiteral("/support.png"));
    }
    defaults.setBool(true, QStringLiteral("DebugShowDeveloperTab"));
    SupportController support(defaults);
    EXPECT_EQ(tabNames(support),
        (QStringList { QStringLiteral("troubleshooting"), SupportController::DeveloperTab }));
}

TEST_F(SupportTest, MaintenanceCommandsResetWhatTheySay)
{
    // Four keys contain "Pick" and must go; "Other" must survive, which shows that the button does
    // not simply empty the domain.
    for (const char *key : { "PickCleaner.Frame", "PickCleaner.Group", "PickCleanerAlt.Frame",
             "PickCleanerAlt.Group", "Other" })
        defaults.setObject(QStringLiteral("x"), QString::fromLatin1(key));
    SupportController support(defaults);
    support.findChild<QPushButton *>(QStringLiteral("clearPickerInfoButton"))->click();
    EXPECT_EQ(defaults.persistentDomain().keys().filter(QStringLiteral("Pick")), QStringList());
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("Other")), QStringLiteral("x"));

    // After a reset the next new-version work runs at once, as on a first launch.
    defaults.setObject(vx::Bundle::main().version(), AppDefaultPreferences::LastVersionRunKey);
    // After the reset this key must be gone, while the version key must hold the current version
    // again.
    defaults.setObject(QStringLiteral("12"), QStringLiteral("AppLastBuildNumber"));
    support.resetApp();
    EXPECT_TRUE(FirstTime::newVersionLaunched());
    EXPECT_EQ(defaults.stringForKey(AppDefaultPreferences::LastVersionRunKey),
        vx::Bundle::main().version());
    EXPECT_FALSE(defaults.persistentDomain().contains(QStringLiteral("AppLastBuildNumber")));
}

TEST(ExceptionHandler, HarmlessKindsAreLoggedButNotHandled)
{
    // Both name and reason decide: an internal inconsistency is passed over only when its reason
    // speaks of lockFocus, and the same word under a range exception does not excuse it.
    struct Case {
        const char *name;
        const char *reason;
        bool handled;
    } cases[] = {
        { "NSImageCacheException", "cache", false },
        { "GIFReadingException", "frame", false },
        { "NSRTFException", "bad group", false },
        { vx::InternalInconsistencyException, "lockFocus sent to a view whose window is deferred",
            false },
        { vx::InternalInconsistencyException, "index out of sync", true },
        { vx::RangeException, "lockFocus", true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(NTExceptionHandlerDelegate::shouldHandleException(
                      QString::fromLatin1(c.name), QString::fromLatin1(c.reason)),
            c.handled)
            << c.name << ": " << c.reason;
}

TEST(ExceptionHandler, ExceptionFromAnEventIsReportedAndTheApplicationGoesOn)
{
    auto alerts = std::make_shared<apptest::ScriptedAlerts>();
    AppAlerts::install(alerts);
    NTExceptionHandlerDelegate delegate;
    vx::LogCapture log;
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // to return void.
    EXPECT_FALSE(NTExceptionHandlerDelegate::guardedDelivery([]() -> bool {
        throw vx::Exception(
            QLatin1String(vx::InternalInconsistencyException), QStringLiteral("lockFocus failed"));
    }));
    // A lockFocus inconsistency is one of the harmless kinds, so it leaves a log line but no
    // alert.
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral(
        "*** Exception 'NSInternalInconsistencyException' caught, reason: 'lockFocus failed'")));

    EXPECT_FALSE(NTExceptionHandlerDelegate::guardedDelivery(
        []() -> bool { throw std::out_of_range("row 12"); }));
    // Asserted rather than expected, because the next line reads element 0 of the list.
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown.at(0).message.contains(QStringLiteral("std::out_of_range: row 12")));
    // A delivery that does not throw hands its own result through, so the false results above come
    // from the exceptions.
    EXPECT_TRUE(NTExceptionHandlerDelegate::guardedDelivery([] { return true; }));
    AppAlerts::install(nullptr);
}

TEST(ExceptionHandler, InstallingAgainLeavesACrashReporterFirst)
{
    const std::terminate_handler before = std::get_terminate();
    {
        NTExceptionHandlerDelegate delegate;
        const std::terminate_handler ours = std::get_terminate();
        EXPECT_NE(ours, before);
        // A lambda without captures converts to a plain function pointer, which lets the test
        // compare it with what std::get_terminate returns.
        const std::terminate_handler reporter = [] { std::abort(); };
        std::set_terminate(reporter);
        // With a foreign handler in place, installing again must not push it aside; once the
        // original handler is back, installing takes effect again.
        delegate.install();
        EXPECT_EQ(std::get_terminate(), reporter);
        std::set_terminate(before);
        delegate.install();
        EXPECT_EQ(std::get_terminate(), ours);
    }
    // The delegate's destructor has run by now and must have put back the handler it found.
    EXPECT_EQ(std::get_terminate(), before);
}

TEST(ExceptionHandlerDeathTest, UncaughtExceptionIsLoggedBeforeTheProcessEnds)
{
    // This style runs the test anew in a fresh child process, because a bare fork of a program
    // with several threads can deadlock.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            NTExceptionHandlerDelegate delegate;
            try {
                throw vx::Exception(
                    QLatin1String(vx::RangeException), QStringLiteral("index 9 beyond bounds"));
            } catch (...) {
                // Called inside the catch block, where the exception is still the current one, so
                // the terminate handler can find its name and reason.
                std::terminate();
            }
        },
        "Terminating app due to uncaught exception 'NSRangeException', reason: 'index 9 beyond "
        "bounds'");
}

} // namespace
