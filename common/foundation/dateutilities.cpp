/*
 * Converts between dates and whole-day numbers by measuring from one fixed UTC instant and adding
 * or removing the 366 days of 2000.
 */
#include "common/foundation/dateutilities.h"

#include <QTimeZone>

namespace DateUtilities
{

namespace
{
    constexpr qint64 kSecondsPerDay = 86400;
    constexpr qint64 kDaysOf2000 = 366;
} // namespace

QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

qint64 rq_todayAsInteger()
{
    return rq_DaysInteger(QDateTime::currentDateTimeUtc());
}

qint64 rq_DaysInteger(const QDateTime &date)
{
    // Integer division truncates toward zero, as the day count does before 2001.
    const qint64 milliseconds = referenceDate().msecsTo(date);
    // Noon on 31 December 2000 is half a day early, truncates to 0 and gives 366, like 1 January
    // 2001.
    return milliseconds / (kSecondsPerDay * 1000) + kDaysOf2000;
}

QDateTime rq_dateFromInteger(qint64 dayNumber)
{
    return referenceDate().addSecs(dayNumber * kSecondsPerDay - kDaysOf2000 * kSecondsPerDay);
}

} // namespace DateUtilities
