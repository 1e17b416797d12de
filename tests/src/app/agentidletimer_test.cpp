#include "agentprocess.h"

#include "src/app/agentidletimer.h"

#include <gtest/gtest.h>

#include <limits>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace agentidletimer_cases
{

namespace
{

    using namespace std::chrono_literals;

    TEST(AgentIdleTimer, FiresOnceAfterItsMinutes)
    {
        AgentIdleTimer timer(20ms);
        int fired = 0;
        QObject::connect(&timer, &AgentIdleTimer::fired, [&] { ++fired; });
        timer.rearm(3);
        EXPECT_TRUE(timer.isArmed());
        EXPECT_EQ(timer.interval(), 60ms);
        EXPECT_TRUE(apptest::spinUntil([&] { return fired > 0; }));
        EXPECT_FALSE(timer.isArmed());
        EXPECT_EQ(fired, 1);
    }

    TEST(AgentIdleTimer, ZeroOrLessMinutesLeaveNoTimer)
    {
        AgentIdleTimer timer(20ms);
        for (const qint64 minutes : { 0, -5 }) {
            timer.rearm(2);
            timer.rearm(minutes);
            EXPECT_FALSE(timer.isArmed()) << minutes;
        }
    }

    // A life longer than a timer can hold is cut to the longest period, not wrapped around.
    TEST(AgentIdleTimer, AVeryLongLifeStaysLong)
    {
        AgentIdleTimer timer;
        timer.rearm(std::numeric_limits<qint64>::max() / 2);
        EXPECT_TRUE(timer.isArmed());
        EXPECT_EQ(timer.interval().count(), std::numeric_limits<int>::max());
        timer.rearm(5);
        EXPECT_EQ(timer.interval(), 5min);
    }

} // namespace

} // namespace agentidletimer_cases
