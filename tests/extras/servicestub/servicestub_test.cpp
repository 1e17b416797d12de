#include "extras/servicestub/servicestubappdelegate.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ServicestubAppDelegate, WaitsFifteenSecondsByDefault)
{
    EXPECT_EQ(ServicestubAppDelegate().quitDelay(), 15000ms);
}

TEST(ServicestubAppDelegate, QuitsTheApplicationByItselfAfterTheDelay)
{
    ServicestubAppDelegate delegate(1ms);
    QSignalSpy aboutToQuit(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
    delegate.applicationDidFinishLaunching();
    // The application's own loop ends only because the delegate quits it.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(aboutToQuit.count(), 1);
}
