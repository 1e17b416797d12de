#include "src/app/launcharguments.h"

#include <gtest/gtest.h>

namespace
{

TEST(LaunchArguments, OnlyTheFirstOfAgentAndShowPrefsCounts)
{
    const struct {
        QStringList arguments;
        bool agent;
        bool showPrefs;
    } cases[] = {
        { {}, false, false },
        { { "--agent" }, true, false },
        { { "--showprefs" }, false, true },
        { { "--agent", "--showprefs" }, true, false },
        { { "--showprefs", "--agent" }, false, true },
        { { "-psn_0_1234", "--verbose", "--agent" }, true, false },
        { { "--Agent", "agent", "--agent=1" }, false, false },
    };
    for (const auto &c : cases) {
        const LaunchArguments launch = LaunchArguments::scan(c.arguments);
        EXPECT_EQ(launch.agentMode, c.agent) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(launch.showPrefsAfterLaunch, c.showPrefs) << c.arguments.join(u' ').toStdString();
    }
}

} // namespace
