/*
 * Picks the application icon by calendar date and keeps it current while the program runs. Each
 * look of the switcher reads the clock, searches the table for the day, falls back on the ordinary
 * icon, announces the result and arms a timer for the next day. The first look must be made by the
 * caller; after that the timer repeats it.
 */
#include "src/app/iconoftheday.h"

#include "platform/core/bundle.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "src/app/defaultpreferences.h"

#include <QGuiApplication>

#include <algorithm>

namespace IconOfTheDay
{

namespace
{

    QIcon iconFromResource(const QString &name)
    {
        const QString path = vx::Bundle::main().pathForResource(name, QStringLiteral("png"));
        return path.isEmpty() ? QIcon() : QIcon(path);
    }

} // namespace

QString imageNameForDay(const QStringList &entries, const QString &day)
{
    QStringList sorted = entries;
    sorted.sort(Qt::CaseSensitive);
    // Plain string comparison works because days are four digits, month first. With
    // "1201-1231-snow" and "1224-0000-tree", day "1224" meets "tree" first, while "1210" fails
    // there and gets "snow". A span across New Year needs two entries.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
        const QStringList parts = it->split(QLatin1Char('-'));
        // An image name containing a hyphen makes four parts, so its entry is skipped.
        if (parts.size() != 3)
            continue;
        const QString &first = parts.at(0);
        const QString &last = parts.at(1) == u"0000" ? first : parts.at(1);
        if (day >= first && day <= last)
            return parts.at(2);
    }
    return {};
}

QIcon iconImageForDate(const vx::UserDefaults &defaults, const QDate &date)
{
    if (defaults.boolForKey(AppDefaultPreferences::IgnoreCustomIconKey))
        return {};
    const QString table
        = vx::Bundle::main().pathForResource(TableResource, QStringLiteral("plist"));
    if (table.isEmpty())
        return {};
    QStringList entries;
    for (const QVariant &entry : vx::PropertyList::readFile(table).toList())
        if (entry.userType() == QMetaType::QString)
            entries.append(entry.toString());
    const QString image = imageNameForDay(entries, date.toString(QStringLiteral("MMdd")));
    // A missing PNG also ends as a null icon, which the switcher replaces with the ordinary one.
    return image.isEmpty() ? QIcon() : iconFromResource(image);
}

QIcon applicationIcon()
{
    return iconFromResource(ApplicationIconResource);
}

QDateTime nextSwitchTime(const QDateTime &now)
{
    // At 14:00 the wait is 10 hours and 20 seconds. A timer that fires before midnight finds the
    // old day and arms again for the same time.
    return QDateTime(now.date().addDays(1), QTime(0, 0, 20));
}

} // namespace IconOfTheDay

IconOfTheDaySwitcher::IconOfTheDaySwitcher(vx::UserDefaults &defaults, Clock clock, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(std::move(clock))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IconOfTheDaySwitcher::lookForSpecialDates);
}

void IconOfTheDaySwitcher::lookForSpecialDates()
{
    // Read once, so the icon's day and the switch time agree even around midnight.
    const QDateTime now = m_clock();
    m_nextSwitch = IconOfTheDay::nextSwitchTime(now);

    const QIcon special = IconOfTheDay::iconImageForDate(m_defaults, now.date());
    m_icon = special.isNull() ? IconOfTheDay::applicationIcon() : special;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(m_icon);
    Q_EMIT iconChanged(m_icon);

    // A clock that jumps (a suspended laptop, a changed time zone) may leave the switch time
    // behind: the timer then fires at once and picks the right day.
    m_timer.start(std::chrono::milliseconds(std::max<qint64>(now.msecsTo(m_nextSwitch), 0)));
}
