#pragma once

#include <QDateTime>

// Day numbers: whole days since 1 January 2000 (usage statistics count by them). The number of
// a date is its interval since 1 January 2001 00:00 UTC in days, truncated toward zero, plus
// 366.
namespace DateUtilities
{

qint64 rq_todayAsInteger();
qint64 rq_DaysInteger(const QDateTime &date);
// The date n * 86400 - 31622400 seconds after 1 January 2001 00:00 UTC.
QDateTime rq_dateFromInteger(qint64 dayNumber);

// 1 January 2001 00:00 UTC, the platform's reference date.
QDateTime referenceDate();

} // namespace DateUtilities
