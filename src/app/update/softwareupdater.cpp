#include "src/app/update/softwareupdater.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "src/app/appalerts.h"
#include "src/app/update/updatealert.h"

#include <QApplication>
#include <QXmlStreamReader>

namespace
{

QString localized(const char *key)
{
    return vx::localized(QString::fromUtf8(key));
}

// A version cut into runs of digits, runs of letters and single separators.
QStringList versionParts(const QString &version)
{
    QStringList parts;
    QString run;
    int kind = -1; // 0 digits, 1 letters
    for (const QChar c : version) {
        const int k = c.isDigit() ? 0 : c.isLetter() ? 1 : 2;
        if (k != kind || k == 2) {
            if (!run.isEmpty())
                parts.append(run);
            run.clear();
        }
        kind = k;
        run.append(c);
    }
    if (!run.isEmpty())
        parts.append(run);
    return parts;
}

int partKind(const QString &part)
{
    return part.at(0).isDigit() ? 0 : part.at(0).isLetter() ? 1 : 2;
}

bool isWidgetApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

namespace UpdateFeed
{

int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = versionParts(a);
    const QStringList right = versionParts(b);
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QString &l = left.at(i);
        const QString &r = right.at(i);
        const int lk = partKind(l);
        const int rk = partKind(r);
        if (lk == 0 && rk == 0) {
            const qulonglong ln = l.toULongLong();
            const qulonglong rn = r.toULongLong();
            if (ln != rn)
                return ln < rn ? -1 : 1;
        } else if (lk == rk) {
            const int order = l.compare(r);
            if (order != 0)
                return order < 0 ? -1 : 1;
        } else {
            // A number (or a separator before one) is further on than letters: 7.1.1 > 7.1b.
            if (lk == 1)
                return -1;
            if (rk == 1)
                return 1;
            return lk == 0 ? 1 : -1;
        }
    }
    if (left.size() == right.size())
        return 0;
    // The longer one is newer when it goes on with numbers, older when it goes on with a
    // pre-release mark (7.1b2 before 7.1).
    const bool leftLonger = left.size() > right.size();
    const QString &next = leftLonger ? left.at(common) : right.at(common);
    const bool longerIsNewer = partKind(next) != 1;
    return (leftLonger == longerIsNewer) ? 1 : -1;
}

QList<UpdateItem> parse(const QByteArray &data, QString *error)
{
    QList<UpdateItem> items;
    QXmlStreamReader xml(data);
    bool sawFeed = false;
    std::optional<UpdateItem> item;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == u"rss" || name == u"channel")
                sawFeed = true;
            else if (name == u"item")
                item = UpdateItem();
            else if (item && name == u"title")
                item->title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            else if (item && name == u"version")
                item->version = xml.readElementText().trimmed();
            else if (item && name == u"shortVersionString")
                item->displayVersion = xml.readElementText().trimmed();
            else if (item && name == u"description")
                item->releaseNotes = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (item && name == u"link")
                item->link = QUrl(xml.readElementText().trimmed());
        } else if (xml.isEndElement() && xml.name() == u"item" && item) {
            // A release without a version cannot be compared with anything.
            if (!item->version.isEmpty()) {
                if (item->displayVersion.isEmpty())
                    item->displayVersion = item->version;
                items.append(*item);
            }
            item.reset();
        }
    }
    if (xml.hasError() || !sawFeed) {
        if (error)
            *error = xml.hasError() ? xml.errorString() : QStringLiteral("the answer is no update feed");
        return {};
    }
    return items;
}

std::optional<UpdateItem> newest(const QList<UpdateItem> &items)
{
    std::optional<UpdateItem> best;
    for (const UpdateItem &item : items)
        if (!best || compareVersions(item.version, best->version) > 0)
            best = item;
    return best;
}

} // namespace UpdateFeed

SoftwareUpdater::SoftwareUpdater(vx::UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_automaticTimer.setSingleShot(true);
    connect(&m_automaticTimer, &QTimer::timeout, this, [this] {
        checkForUpdatesInBackground();
        scheduleAutomaticCheck();
    });
}

SoftwareUpdater::~SoftwareUpdater()
{
    delete m_downloader;
    if (m_alert)
        delete m_alert.data();
}

QString SoftwareUpdater::currentVersion() const
{
    return m_currentVersion.isEmpty() ? vx::Bundle::main().version() : m_currentVersion;
}

void SoftwareUpdater::checkForUpdates()
{
    startCheck(true);
}

void SoftwareUpdater::checkForUpdatesInBackground()
{
    startCheck(false);
}

void SoftwareUpdater::startCheck(bool userInitiated)
{
    if (m_downloader) {
        // One check at a time; a person asking during a background check hears its outcome.
        m_userInitiated = m_userInitiated || userInitiated;
        return;
    }
    const QUrl feed(m_defaults.stringForKey(FeedURLKey));
    m_userInitiated = userInitiated;
    if (!feed.isValid() || feed.scheme().isEmpty()) {
        fail(QStringLiteral("The update feed address “%1” is not valid.").arg(feed.toString()));
        return;
    }
    m_defaults.setObject(m_clock(), LastCheckTimeKey);
    m_downloader = new URLDownloader(this);
    m_downloader->setURL(feed);
    m_downloader->setDelegate(this);
    Q_EMIT checkStarted(feed);
    m_downloader->start();
}

void SoftwareUpdater::finishCheck()
{
    // The downloader is still inside its own call to us.
    if (m_downloader)
        m_downloader->deleteLater();
    m_downloader = nullptr;
}

void SoftwareUpdater::didSucceedWithData(const QByteArray &data)
{
    finishCheck();
    QString error;
    const QList<UpdateItem> items = UpdateFeed::parse(data, &error);
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    const std::optional<UpdateItem> newest = UpdateFeed::newest(items);
    if (newest && UpdateFeed::compareVersions(newest->version, currentVersion()) > 0) {
        announce(*newest);
        Q_EMIT updateFound(*newest);
        return;
    }
    if (m_userInitiated)
        AppAlerts::shared().runModal({ localized("You’re up to date!"),
            localized("Vermilox %1 is currently the newest version available.")
                .arg(vx::Bundle::main().shortVersion()),
            { localized("OK") } });
    Q_EMIT noUpdateFound();
}

void SoftwareUpdater::didFailWithError(const vx::Error &error)
{
    finishCheck();
    fail(error.localizedDescription());
}

void SoftwareUpdater::fail(const QString &reason)
{
    vx::log("Update check failed: %@", reason);
    if (m_userInitiated)
        AppAlerts::shared().runModal({ localized("Update Error!"),
            localized("An error occurred in retrieving update information. Please try again "
                      "later.") + QLatin1Char(' ') + reason,
            { localized("Cancel") } });
    Q_EMIT checkFailed(reason);
}

void SoftwareUpdater::announce(const UpdateItem &item)
{
    if (!isWidgetApplication()) {
        vx::log("Vermilox %@ is available (this is %@).", item.displayVersion, currentVersion());
        return;
    }
    if (m_alert)
        m_alert->close();
    m_alert = new UpdateAlert(item, vx::Bundle::main().shortVersion());
    m_alert->show();
    m_alert->raise();
    m_alert->activateWindow();
}

bool SoftwareUpdater::automaticallyChecksForUpdates() const
{
    return m_defaults.boolForKey(AutomaticChecksKey);
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    m_defaults.setBool(on, AutomaticChecksKey);
    if (on)
        scheduleAutomaticCheck();
    else
        m_automaticTimer.stop();
}

void SoftwareUpdater::scheduleAutomaticCheck()
{
    // The next check is one interval after the last one, whichever launch made it; an overdue
    // one runs at once. The very first launch only starts counting: it does not reach out to
    // the network the moment the application is opened for the first time.
    QDateTime last = m_defaults.objectForKey(LastCheckTimeKey).toDateTime();
    if (!last.isValid()) {
        last = m_clock();
        m_defaults.setObject(last, LastCheckTimeKey);
    }
    const qint64 since = std::max<qint64>(0, last.msecsTo(m_clock()));
    const qint64 wait = std::max<qint64>(0, qint64(m_interval.count()) - since);
    m_automaticTimer.start(std::chrono::milliseconds(wait));
}
