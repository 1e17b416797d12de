#pragma once

#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace vx
{
class UserDefaults;
}

// The icon of the day: the application's icon picked by calendar date from the resource
// "iodata.plist", an array of "FIRST-LAST-IMAGE" entries (days as "MMdd"; a last day of "0000"
// is the first day; IMAGE names a PNG resource). The windows show it, and it is switched at
// 00:00:20 of each next day.
namespace IconOfTheDay
{

inline const QString TableResource = QStringLiteral("iodata");
// The ordinary icon of the application.
inline const QString ApplicationIconResource = QStringLiteral("vermilox7");

// The image name the entries give the day ("MMdd"); empty when none covers it. The entries
// are sorted as plain strings and tried from the last: a later first day wins over an earlier
// one when both cover the day. An entry that is not three fields is skipped.
QString imageNameForDay(const QStringList &entries, const QString &day);

// The special icon of the date; a null icon when none applies or "AppIgnoreCustomIcon" is set.
QIcon iconImageForDate(const vx::UserDefaults &defaults, const QDate &date);

// The application's ordinary icon.
QIcon applicationIcon();

// The next day at 00:00:20, local time.
QDateTime nextSwitchTime(const QDateTime &now);

} // namespace IconOfTheDay

// Keeps the application's window icon on the icon of the day, switching at each next day.
class IconOfTheDaySwitcher : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit IconOfTheDaySwitcher(vx::UserDefaults &defaults,
        Clock clock = &QDateTime::currentDateTime, QObject *parent = nullptr);

    // Sets the window icon of today and arms the switch at the next day.
    void lookForSpecialDates();

    QIcon currentIcon() const { return m_icon; }
    // The time of the next switch; invalid before the first look.
    QDateTime nextSwitch() const { return m_nextSwitch; }

Q_SIGNALS:
    void iconChanged(const QIcon &icon);

private:
    vx::UserDefaults &m_defaults;
    Clock m_clock;
    QTimer m_timer;
    QIcon m_icon;
    QDateTime m_nextSwitch;
};
