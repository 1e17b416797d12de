#include "src/engine/core/statsmanager.h"

#include "common/foundation/dateutilities.h"
#include "common/foundation/shareddefaults.h"
#include "platform/core/stringstable.h"

#include <QLocale>
#include <QMutex>

namespace
{

// One accessor for the life of the process keeps the domain loaded, so a cleaning costs no
// file access; the settings layer writes the figures at its own pace and at exit.
SharedUserDefaults &statisticsDefaults()
{
    static SharedUserDefaults *defaults = new SharedUserDefaults(StatsManager::Domain);
    return *defaults;
}

quint64 storedUnsigned(const QVariant &value)
{
    bool ok = false;
    const quint64 number = value.toULongLong(&ok);
    return ok ? number : 0;
}

} // namespace

void StatsManager::applyCleaner(const QString &cleaner, quint64 textSize)
{
    // Counted by the thread that cleaned, which need not be the main thread.
    static QMutex counting;
    const QMutexLocker lock(&counting);
    SharedUserDefaults &defaults = statisticsDefaults();
    defaults.setInteger(defaults.integerForKey(TotalCountKey) + 1, TotalCountKey);
    defaults.setObject(
        QVariant::fromValue(storedUnsigned(defaults.objectForKey(TextsizeKey)) + textSize),
        TextsizeKey);

    QVariantMap cleaners = defaults.dictionaryForKey(CleanersKey).value_or(QVariantMap());
    const QVariant count = cleaners.value(cleaner);
    cleaners.insert(cleaner, count.isValid() ? count.toLongLong() + 1 : qint64(1));
    defaults.setObject(cleaners, CleanersKey);
}

QVariantMap StatsManager::statistics()
{
    SharedUserDefaults &defaults = statisticsDefaults();
    const qint64 firstLaunchDay = defaults.integerForKey(LaunchFirstTimeKey);
    return {
        { TotalCountKey, defaults.integerForKey(TotalCountKey) },
        { TextsizeKey, QVariant::fromValue(storedUnsigned(defaults.objectForKey(TextsizeKey))) },
        { CleanersKey, defaults.dictionaryForKey(CleanersKey).value_or(QVariantMap()) },
        { LaunchCountKey, defaults.integerForKey(LaunchCountKey) },
        { LaunchFirstTimeKey, DateUtilities::rq_dateFromInteger(firstLaunchDay) },
        { DaysSinceFirstLaunchKey, DateUtilities::rq_todayAsInteger() - firstLaunchDay },
        { SizeStringKey, stringWithAmountOfTextProcessed() },
    };
}

QString StatsManager::stringWithAmountOfTextProcessed()
{
    return stringWithAmountOfText(storedUnsigned(statisticsDefaults().objectForKey(TextsizeKey)));
}

QString StatsManager::stringWithAmountOfText(quint64 size)
{
    struct Scale {
        quint64 threshold;
        const char *unit;
    };
    static constexpr Scale scales[] = {
        { quint64(1) << 30, "GB" },
        { quint64(1) << 20, "MB" },
        { quint64(1) << 10, "KB" },
        { 0, "Bytes" },
    };
    const Scale *scale = scales;
    while (size < scale->threshold)
        ++scale;
    const double value = scale->threshold ? double(size) / double(scale->threshold) : double(size);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2) + u' ' + vx::localized(QString::fromLatin1(scale->unit));
}
