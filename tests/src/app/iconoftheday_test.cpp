/*
 * Checks which special icon a date selects, how a user setting turns these icons off, and when the
 * switcher acts next. The switcher takes its clock as a function, so the test moves time by
 * assigning a variable and calls the lookup itself instead of waiting.
 */
#include "src/app/iconoftheday.h"

#include "apptestsupport.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace
{

TEST(IconOfTheDay, TheTableOfDaysPicksTheImage)
{
    // An entry gives first day, last day and image. A last day of 0000 means the first day alone:
    // 0704 finds summer, 0705 nothing.
    const QStringList table { "1224-1226-winter", "0704-0000-summer", "1230-0102-newyear" };
    const struct {
        const char *day;
        const char *image;
    } cases[] = {
        { "1225", "winter" },
        { "1224", "winter" },
        { "1226", "winter" },
        { "1227", "" },
        { "0704", "summer" },
        { "0705", "" },
        // Its first day comes after its last: never.
        { "1231", "" },
        { "0101", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(IconOfTheDay::imageNameForDay(table, c.day), c.image) << c.day;

    // A later first day wins where two cover the day; entries of other shapes are skipped.
    const QStringList overlapping { "1201-1231-december", "1224-1226-winter", "1225-star" };
    // Both ranges cover 1225, and 1224 starts later than 1201. The two-field star entry would
    // start later still, but does not count.
    EXPECT_EQ(IconOfTheDay::imageNameForDay(overlapping, "1225"), "winter");
    EXPECT_EQ(IconOfTheDay::imageNameForDay(overlapping, "1230"), "december");
}

TEST(IconOfTheDay, TheApplicationsTableAndTheUsersChoice)
{
    vx::UserDefaults defaults(apptest::uniqueDomain());
    for (const QDate &date : { QDate(2024, 12, 25), QDate(2024, 7, 4), QDate(2024, 12, 31) })
        EXPECT_FALSE(IconOfTheDay::iconImageForDate(defaults, date).isNull())
            << date.toString().toStdString();
    EXPECT_TRUE(IconOfTheDay::iconImageForDate(defaults, QDate(2024, 3, 3)).isNull());
    // The same December date gave an image above, so only this setting can make it null.
    defaults.setBool(true, "AppIgnoreCustomIcon");
    EXPECT_TRUE(IconOfTheDay::iconImageForDate(defaults, QDate(2024, 12, 25)).isNull());
    EXPECT_FALSE(IconOfTheDay::applicationIcon().isNull());
}

TEST(IconOfTheDay, TheIconSwitchesAtTwentySecondsPastMidnight)
{
    EXPECT_EQ(IconOfTheDay::nextSwitchTime(QDateTime(QDate(2024, 12, 31), QTime(15, 0))),
        QDateTime(QDate(2025, 1, 1), QTime(0, 0, 20)));
    // Ten seconds past midnight is still before that day's switch time, yet the result is the next
    // day's.
    EXPECT_EQ(IconOfTheDay::nextSwitchTime(QDateTime(QDate(2024, 7, 4), QTime(0, 0, 10))),
        QDateTime(QDate(2024, 7, 5), QTime(0, 0, 20)));

    vx::UserDefaults defaults(apptest::uniqueDomain());
    QDateTime now(QDate(2024, 7, 4), QTime(23, 59, 59));
    IconOfTheDaySwitcher switcher(defaults, [&] { return now; });
    int changes = 0;
    QObject::connect(&switcher, &IconOfTheDaySwitcher::iconChanged, [&] { ++changes; });
    switcher.lookForSpecialDates();
    const qint64 summer = switcher.currentIcon().cacheKey();
    EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), summer);
    EXPECT_EQ(switcher.nextSwitch(), QDateTime(QDate(2024, 7, 5), QTime(0, 0, 20)));

    now = switcher.nextSwitch();
    switcher.lookForSpecialDates();
    // One change came from taking the summer icon on 4 July, the other from dropping it at
    // 00:00:20 on 5 July.
    EXPECT_EQ(changes, 2);
    EXPECT_NE(switcher.currentIcon().cacheKey(), summer);
    EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), switcher.currentIcon().cacheKey());
}

} // namespace
