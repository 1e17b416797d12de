#include "src/engine/core/statsmanager.h"

#include "src/engine/core/actionengine.h"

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

QString StatsManager::keyFor(const QString &cleaner)
{
    // One cleaner, one count, however a caller named it: by token when the engine knows the
    // name, as the statistics view looks its rows up by token.
    return ActionEngine::shared().tokenFromName(cleaner);
}

void StatsManager::applyCleaner(const QString &cleaner, quint64 textSize)
{
    const QString key = keyFor(cleaner);
    // Counted by the thread that cleaned, which need not be the main thread.
    static QMutex counting;
    const QMutexLocker lock(&counting);
    SharedUserDefaults &defaults = statisticsDefaults();
    defaults.setInteger(defaults.integerForKey(TotalCountKey) + 1, TotalCountKey);
    defaults.setObject(
        QVariant::fromValue(storedUnsigned(defaults.objectForKey(TextsizeKey)) + textSize),
        TextsizeKey);

    QVariantMap cleaners = defaults.dictionaryForKey(CleanersKey).value_or(QVariantMap());
    const QVariant count = cleaners.value(key);
    cleaners.insert(key, count.isValid() ? count.toLongLong() + 1 : qint64(1));
    defaults.setObject(cleaners, CleanersKey);
}

QVariantMap StatsManager::statistics()
{
    SharedUserDefaults &defaults = statisticsDefaults();
    const qint64 firstLaunchDay = defaults.integerForKey(LaunchFirstTimeKey);
    // Counts an earlier build kept under a display name join the count of its token.
    QVariantMap cleaners;
    const QVariantMap stored = defaults.dictionaryForKey(CleanersKey).value_or(QVariantMap());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QString key = keyFor(it.key());
        cleaners.insert(key, cleaners.value(key).toLongLong() + it.value().toLongLong());
    }
    return {
        { TotalCountKey, defaults.integerForKey(TotalCountKey) },
        { TextsizeKey, QVariant::fromValue(storedUnsigned(defaults.objectForKey(TextsizeKey))) },
        { CleanersKey, cleaners },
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
