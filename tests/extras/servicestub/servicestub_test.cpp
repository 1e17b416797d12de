#include "extras/servicestub/servicestubappdelegate.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ServicestubAppDelegate, WaitsFifteenSecondsByDefault)
{
    EXPECT_EQ(ServicestubAppDelegate().quitDelay(), 15000ms);
}

TEST(ServicestubAppDelegate, QuitsTheApplicationByItselfAfterTheDelay)
{
    ServicestubAppDelegate delegate(1ms);
    int aboutToQuit = 0;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &delegate,
        [&] { ++aboutToQuit; });
    delegate.applicationDidFinishLaunching();
    // The application's own loop ends only because the delegate quits it, the ordinary way.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(aboutToQuit, 1);
}
