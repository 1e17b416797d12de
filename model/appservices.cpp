/*
 * Keeps the one process-wide services object, which install sets and installed hands out, and
 * routes log lines to a logger or the system log. The rest maintains launch statistics and wrap
 * settings in the defaults it is given. The zero registered for the first-launch day is the same
 * value that recordFirstLaunch reads as "none stored".
 */
#include "model/appservices.h"

#include "platform/core/log.h"
#include "platform/core/userdefaults.h"

namespace
{

// The slot is created at the first call, so it does not depend on the order in which other files'
// statics are initialized.
std::shared_ptr<VXApplicationServices> &servicesSlot()
{
    static std::shared_ptr<VXApplicationServices> services;
    return services;
}

} // namespace

void VXApplicationServices::install(std::shared_ptr<VXApplicationServices> services)
{
    servicesSlot() = std::move(services);
}

// Returns a shared copy, so a caller's object stays alive even if another is installed meanwhile.
std::shared_ptr<VXApplicationServices> VXApplicationServices::installed()
{
    return servicesSlot();
}

void VXWriteLog(VXLogger *logger, const QString &line)
{
    if (logger)
        logger->writeLog(line);
    else
        vx::log("%@", line);
}

namespace VXApplicationDefaults
{

void setupDefaultPreferences(vx::UserDefaults &defaults)
{
    defaults.registerDefaults({
        { StatisticsTotalCountKey, qint64(0) },
        { StatisticsTextsizeKey, qint64(0) },
        { StatisticsCleanersKey, QVariantMap() },
        { StatisticsLaunchFirstTimeKey, qint64(0) },
        { StatisticsLaunchCountKey, qint64(0) },
    });
    // One map is stored under both keys, so the current settings and their defaults start out
    // equal.
    const QVariantMap wrap {
        { QStringLiteral("wrap_amount"), qint64(70) },
        { QStringLiteral("quote_level"), qint64(1) },
        { QStringLiteral("quote_prefix"), QStringLiteral(" ") },
        { QStringLiteral("quote_marker"), QStringLiteral(">") },
        { QStringLiteral("quote_postfix"), QStringLiteral(" ") },
    };
    defaults.setObject(wrap, WrapOptionsKey);
    defaults.setObject(wrap, WrapOptionsDefaultKey);
}

void recordFirstLaunch(vx::UserDefaults &defaults, qint64 today)
{
    // A nonzero day is never overwritten, so later launches keep the first one.
    if (defaults.integerForKey(StatisticsLaunchFirstTimeKey) == 0)
        defaults.setInteger(today, StatisticsLaunchFirstTimeKey);
}

void countLaunch(const VXApplicationServices &services, vx::UserDefaults &defaults)
{
    if (services.agentMode())
        return;
    defaults.setInteger(
        defaults.integerForKey(StatisticsLaunchCountKey) + 1, StatisticsLaunchCountKey);
}

} // namespace VXApplicationDefaults
