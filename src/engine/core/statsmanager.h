#pragma once

#include <QString>
#include <QVariantMap>

// Usage statistics of the engine: every cleaning adds one to a total, the text's length to a
// running size and one to the count of the cleaner used. The figures live in the main
// application's settings domain, so the About panel and the cleaner editor read the same
// values whichever process cleaned.
//
// Main thread only: each update is a read-modify-write without a lock.
class StatsManager
{
public:
    inline static const QString Domain = QStringLiteral("com.quillfen.vermilox7");

    inline static const QString TotalCountKey = QStringLiteral("StatisticsTotalCount");
    inline static const QString TextsizeKey = QStringLiteral("StatisticsTextsize");
    inline static const QString CleanersKey = QStringLiteral("StatisticsCleaners");
    inline static const QString LaunchCountKey = QStringLiteral("StatisticsLaunchCount");
    inline static const QString LaunchFirstTimeKey = QStringLiteral("StatisticsLaunchFirstTime");
    inline static const QString DaysSinceFirstLaunchKey
        = QStringLiteral("StatisticsDaysSinceFirstLaunch");
    inline static const QString SizeStringKey = QStringLiteral("StatisticsSizeString");

    // Counts one cleaning with the cleaner as the caller named it (token or name) and the
    // length of the text before cleaning, in UTF-16 units. A cleaner is counted under its
    // token (keyFor); only a name the engine does not know is counted as it was given.
    static void applyCleaner(const QString &cleaner, quint64 textSize);

    // The key a cleaner's count is kept under: its token.
    static QString keyFor(const QString &cleaner);

    // The five stored figures, with the first launch as a date, plus the days since the first
    // launch and the readable amount of text processed. Counts stored under a cleaner's name
    // are given under its token, together with those stored there.
    static QVariantMap statistics();

    // The amount of text processed, scaled by 1024 to bytes, KB, MB or GB with two decimals
    // ("1.00 KB").
    static QString stringWithAmountOfTextProcessed();
    static QString stringWithAmountOfText(quint64 size);
};
