#include "src/app/update/softwareupdater.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "src/app/appalerts.h"
#include "src/app/update/updatealert.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QXmlStreamReader>

#include <memory>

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

struct ParsedFeed {
    QList<UpdateItem> items;
    QString error;
};

// Reads a feed element by element, never recursing, with the nesting it has reached counted.
class FeedReader
{
public:
    explicit FeedReader(const QByteArray &data)
        : m_xml(data)
    {
    }

    bool next()
    {
        if (m_xml.atEnd() || !m_error.isEmpty())
            return false;
        m_xml.readNext();
        if (m_xml.isStartElement() && ++m_depth > UpdateFeed::MaximumDepth)
            m_error = QStringLiteral("the feed is nested more than %1 elements deep")
                          .arg(UpdateFeed::MaximumDepth);
        else if (m_xml.isEndElement())
            --m_depth;
        return m_error.isEmpty();
    }

    // The text of the element just started, with the text of everything inside it (markup
    // left out), up to `limit` characters; reading ends after the element.
    QString elementText(qsizetype limit)
    {
        QString text;
        const int depth = m_depth;
        while (next()) {
            if (m_xml.isCharacters() && text.size() < limit)
                text += m_xml.text().left(limit - text.size());
            else if (m_xml.isEndElement() && m_depth < depth)
                break;
        }
        return text;
    }

    QXmlStreamReader &xml() { return m_xml; }
    QString error() const
    {
        if (!m_error.isEmpty())
            return m_error;
        return m_xml.hasError() ? m_xml.errorString() : QString();
    }

private:
    QXmlStreamReader m_xml;
    int m_depth = 0;
    QString m_error;
};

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
    FeedReader reader(data);
    QXmlStreamReader &xml = reader.xml();
    bool sawFeed = false;
    std::optional<UpdateItem> item;
    // A title, version or address longer than this is no real one.
    constexpr qsizetype ShortText = 4096;
    while (reader.next()) {
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == u"rss" || name == u"channel")
                sawFeed = true;
            else if (name == u"item")
                item = UpdateItem();
            else if (item && name == u"title")
                item->title = reader.elementText(ShortText).trimmed();
            else if (item && name == u"version")
                item->version = reader.elementText(ShortText).trimmed();
            else if (item && name == u"shortVersionString")
                item->displayVersion = reader.elementText(ShortText).trimmed();
            else if (item && name == u"description")
                item->releaseNotes = reader.elementText(MaximumReleaseNotesLength);
            else if (item && name == u"link")
                item->link = QUrl(reader.elementText(ShortText).trimmed());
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
    if (!reader.error().isEmpty() || !sawFeed) {
        if (error)
            *error = !reader.error().isEmpty() ? reader.error()
                                               : QStringLiteral("the answer is no update feed");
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
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &SoftwareUpdater::cancelForQuit);
    // Logging out asks the application to quit; an alert then would hold the session up.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, &SoftwareUpdater::cancelForQuit);
}

SoftwareUpdater::~SoftwareUpdater()
{
    m_quitting = true;
    stopDownload();
    if (m_alert)
        delete m_alert.data();
}

void SoftwareUpdater::stopDownload()
{
    if (!m_downloader)
        return;
    m_downloader->cancel();
    m_downloader->deleteLater();
    m_downloader = nullptr;
}

void SoftwareUpdater::cancelForQuit()
{
    m_quitting = true;
    m_automaticTimer.stop();
    if (m_downloader || m_parsing)
        vx::log("The update check under way was cancelled: the application is quitting.");
    stopDownload();
    // A parse still running comes back to a check that is over.
    ++m_check;
    m_parsing = false;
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
    if (m_quitting)
        return;
    const QUrl feed(m_defaults.stringForKey(FeedURLKey));
    if (isChecking()) {
        // One check at a time; a person asking during a background check hears its outcome.
        m_userInitiated = m_userInitiated || userInitiated;
        if (feed == m_checkingFeed)
            return;
        // Asked for another feed (the one-time beta check): that one is what the person wants.
        stopDownload();
        ++m_check;
        m_parsing = false;
        userInitiated = m_userInitiated;
    }
    m_userInitiated = userInitiated;
    if (!feed.isValid() || feed.scheme().isEmpty()) {
        fail(QStringLiteral("The update feed address “%1” is not valid.").arg(feed.toString()));
        return;
    }
    m_defaults.setObject(m_clock(), LastCheckTimeKey);
    m_downloader = new URLDownloader(this);
    m_downloader->setURL(feed);
    m_downloader->setMaximumSize(UpdateFeed::MaximumFeedSize);
    m_checkingFeed = feed;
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
    // Parsed on a worker thread: a large or deep feed never stalls the windows.
    m_parsing = true;
    const quint64 check = m_check;
    auto promise = std::make_shared<QPromise<ParsedFeed>>();
    auto *watcher = new QFutureWatcher<ParsedFeed>(this);
    connect(watcher, &QFutureWatcher<ParsedFeed>::finished, this, [this, watcher, check] {
        watcher->deleteLater();
        const ParsedFeed parsed = watcher->future().result();
        feedParsed(check, parsed.items, parsed.error);
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, data] {
        ParsedFeed parsed;
        parsed.items = UpdateFeed::parse(data, &parsed.error);
        promise->addResult(parsed);
        promise->finish();
    });
}

void SoftwareUpdater::feedParsed(
    quint64 check, const QList<UpdateItem> &items, const QString &error)
{
    if (check != m_check || m_quitting)
        return;
    m_parsing = false;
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
    if (m_userInitiated && !m_quitting && !QCoreApplication::closingDown())
        AppAlerts::shared().runModal({ localized("Update Error!"),
            localized("An error occurred in retrieving update information. Please try again "
                      "later.")
                + QLatin1Char(' ') + reason,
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
