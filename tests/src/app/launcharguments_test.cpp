/*
 * Checks how a command line becomes launch settings plus a list of things to open, and how
 * arguments are rewritten before another instance receives them. The calls take plain string
 * lists, so no application has to be started.
 */
#include "src/app/launcharguments.h"

#include <gtest/gtest.h>

namespace
{

TEST(LaunchArguments, OnlyTheFirstOfAgentAndShowPrefsCounts)
{
    // The match is exact and the first hit wins: "--showprefs" followed by "--agent" sets the
    // preferences flag and leaves agent mode off, while "--Agent", "agent" and "--agent=1" set
    // neither.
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

// Files and addresses are collected wherever they stand; the options' scan does not stop them.
TEST(LaunchArguments, FilesAndAddressesAreOpenedInOrder)
{
    // The file address comes out as a decoded local path, %20 becoming a space, while the unknown
    // option and the empty argument drop out.
    const LaunchArguments launch = LaunchArguments::scan({ "a.txt", "--agent", "--showprefs",
        "x-vermilox7-action://checkforupdates", "file:///tmp/b%20c.vxcleaner", "--other", "" });
    EXPECT_TRUE(launch.agentMode);
    EXPECT_FALSE(launch.showPrefsAfterLaunch);
    EXPECT_EQ(launch.toOpen,
        (QStringList { "a.txt", "x-vermilox7-action://checkforupdates", "/tmp/b c.vxcleaner" }));
    EXPECT_TRUE(LaunchArguments::isAddress("X-VERMILOX7-ACTION://CheckForUpdates"));
    EXPECT_FALSE(LaunchArguments::isAddress("file:///tmp/a.txt"));
    // A colon alone does not make an address, so such a file name can still be opened.
    EXPECT_FALSE(LaunchArguments::isAddress("notes:2024.txt"));
}

// A later launch hands its arguments to an instance with another working folder.
TEST(LaunchArguments, PathsHandedOnAreAbsolute)
{
    // Relative paths are joined to the given folder and cleaned, so "sub/.." vanishes; options and
    // action addresses pass through unchanged.
    EXPECT_EQ(
        LaunchArguments::absolute({ "--showprefs", "sub/../a.txt", "/abs/b.rtf",
                                      "file:///tmp/c.txt", "x-vermilox7-action://checkforupdates" },
            "/home/ann/docs"),
        (QStringList { "--showprefs", "/home/ann/docs/a.txt", "/abs/b.rtf", "/tmp/c.txt",
            "x-vermilox7-action://checkforupdates" }));
}

} // namespace
