/*
 * Answers typed questions about the server's settings from a property list cached on disk.
 * writeSettings stamps a response with its expiry time and stores it, initWithCachePath loads it
 * back, and isOutdated tells whether it has aged out. Getters read through the section accessors,
 * where missing sections become empty maps and missing or mistyped values become defaults. The
 * user's own choices live in UserDefaults instead, and the clock is shared process-wide behind a
 * mutex.
 */
#include "crashreporting/flgsettings.h"
#include "crashreporting/flgvariant.h"

#include "crashreporting/flgdebug.h"

#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/core/valueconversion.h"

#include <QMutex>

namespace
{

// Guards clockOverride, which may be replaced while another thread reads the time.
QMutex clockMutex;
std::function<QDateTime()> clockOverride;

QDateTime now()
{
    QMutexLocker locker(&clockMutex);
    // The replacement runs with the mutex held, so it must not call setClockForTesting itself:
    // QMutex is not recursive and would deadlock.
    return clockOverride ? clockOverride() : QDateTime::currentDateTimeUtc();
}

bool isNumber(const QVariant &value)
{
    return vx::ValueConversion::isNumber(value);
}

// An absent key gives an invalid QVariant, which is no number, so absence and a wrong type end in
// the same fallback.
bool boolValue(const QVariantMap &section, const char *key, bool fallback)
{
    const QVariant value = section.value(QString::fromLatin1(key));
    return isNumber(value) ? value.toBool() : fallback;
}

qint64 integerValue(const QVariantMap &section, const char *key, qint64 fallback)
{
    const QVariant value = section.value(QString::fromLatin1(key));
    return isNumber(value) ? value.toLongLong() : fallback;
}

// A missing, non-numeric or zero duration counts as one hour, so a cache is not expired the moment
// it is written.
quint64 cacheDurationOf(const QVariantMap &settings)
{
    const quint64 duration = static_cast<quint64>(integerValue(settings, "cache_duration", 0));
    return duration == 0 ? 3600 : duration;
}

// Shared by the reader and the writer of the choice; changing it would lose what users have
// already chosen.
const char *alwaysSendKey = "FaultledgerAlwaysSendCrashReports";

} // namespace

// Checks shape and version but not age: an expired cache still loads, and isOutdated has to be
// asked.
std::optional<FLGSettings> FLGSettings::initWithCachePath(const QString &cachePath)
{
    const QVariant contents = vx::PropertyList::readFile(cachePath);
    if (contents.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // The older generation of the SDK kept whatever the server sent.
    const QVariant version = contents.toMap().value(QStringLiteral("settings_version"));
    // Both 2 and 2.0 pass, as the comparison is made on doubles; a missing version is no number
    // and is refused. Other variants skip this test and accept any map.
    if (FLGCurrentSDKVariant() == FLGSDKVariant::Current
        && (!isNumber(version) || version.typeId() == QMetaType::Bool || version.toDouble() != 2.0))
        return std::nullopt;
    return FLGSettings(cachePath, contents.toMap());
}

FLGSettings::FLGSettings(const QString &cachePath, const QVariantMap &dictionary)
    : m_cachePath(cachePath)
    , m_dictionary(dictionary)
{
}

// Works on a copy, so the caller's dictionary does not get the stamp. False means there was no
// path or the write failed.
bool FLGSettings::writeSettings(const QVariantMap &dictionary, const QString &path)
{
    if (path.isEmpty()) {
        FLGDebugLog("[Faultledger] Unable to construct settings");
        return false;
    }
    QVariantMap copy = dictionary;
    // An absent section starts as an empty map, so the stamp is stored even then. With
    // cache_duration 600 at 12:00:00, valid_until becomes 12:10:00; cache_duration itself stays as
    // the server sent it, and isOutdated reads it again.
    QVariantMap settings = copy.value(QStringLiteral("settings")).toMap();
    settings.insert(QStringLiteral("valid_until"),
        now().addSecs(static_cast<qint64>(cacheDurationOf(settings))));
    copy.insert(QStringLiteral("settings"), settings);
    // Written beside the cache and renamed over it: the old cache stays until the new one is
    // complete, so a failed write leaves it in use.
    vx::Error error;
    if (!vx::PropertyList::writeFile(path, copy, vx::PropertyList::Format::Xml, &error)) {
        FLGDebugLog("[Faultledger] Could not write settings out to %@: %@", path, QVariant(copy));
        return false;
    }
    return true;
}

bool FLGSettings::userDesiresReportsAlwaysBeSent()
{
    return vx::UserDefaults::standard().boolForKey(QString::fromLatin1(alwaysSendKey));
}

void FLGSettings::setUserDesiresReportsAlwaysBeSent(bool always)
{
    FLGDebugLog("[Faultledger] [Settings] User has requested that reports %@ be sent. Recording.",
        always ? QStringLiteral("always") : QStringLiteral("not always"));
    vx::UserDefaults &defaults = vx::UserDefaults::standard();
    defaults.setBool(always, QString::fromLatin1(alwaysSendKey));
    defaults.synchronize();
}

void FLGSettings::setClockForTesting(std::function<QDateTime()> clock)
{
    QMutexLocker locker(&clockMutex);
    clockOverride = std::move(clock);
}

// Like the other section accessors, returns an empty map when the section is missing or is no map,
// so lookups in it fall through to their defaults.
QVariantMap FLGSettings::appDictionary() const
{
    return m_dictionary.value(QStringLiteral("app")).toMap();
}

QVariantMap FLGSettings::promptDictionary() const
{
    return m_dictionary.value(QStringLiteral("prompt")).toMap();
}

QVariantMap FLGSettings::settingsDictionary() const
{
    return m_dictionary.value(QStringLiteral("settings")).toMap();
}

QVariantMap FLGSettings::sessionDictionary() const
{
    return m_dictionary.value(QStringLiteral("session")).toMap();
}

QVariantMap FLGSettings::featuresDictionary() const
{
    return m_dictionary.value(QStringLiteral("features")).toMap();
}

QVariantMap FLGSettings::analyticsDictionary() const
{
    return m_dictionary.value(QStringLiteral("analytics")).toMap();
}

QVariantMap FLGSettings::betaDictionary() const
{
    return m_dictionary.value(QStringLiteral("beta")).toMap();
}

QVariantMap FLGSettings::iconDictionary() const
{
    return appDictionary().value(QStringLiteral("icon")).toMap();
}

bool FLGSettings::isOutdated() const
{
    const QVariant validUntil = settingsDictionary().value(QStringLiteral("valid_until"));
    // Without a proper date the age is unknown, and the cache counts as expired.
    if (validUntil.typeId() != QMetaType::QDateTime)
        return true;
    if (FLGCurrentSDKVariant() == FLGSDKVariant::V2_1_2) {
        // Outdated once no more than the server's own cache duration is left: with a duration
        // from the server that is at every start.
        const quint64 duration
            = settingsDictionary().value(QStringLiteral("cache_duration")).toULongLong();
        // With a duration of 600 written at 12:00:00, 600 seconds are left and 600 <= 600 already
        // holds. A missing duration reads as 0 here, not as the 3600 used for stamping, so such a
        // cache lasts its full hour.
        return now().secsTo(validUntil.toDateTime()) <= qint64(duration);
    }
    return !(validUntil.toDateTime() > now());
}

quint64 FLGSettings::cacheDuration() const
{
    return cacheDurationOf(settingsDictionary());
}

// Three vetoes in order: the user's stored choice, the platform, the server. A stored true does
// not override the server's false; with neither set, reports are collected.
bool FLGSettings::shouldCollectCrashReports() const
{
    const QVariant user = vx::UserDefaults::standard().objectForKey(
        QStringLiteral("FaultledgerShouldCollectCrashReports"));
    if (user.isValid() && !user.toBool())
        return false;
    if (!shouldCollectOnPlatform())
        return false;
    return boolValue(settingsDictionary(), "collect_reports", true);
}

bool FLGSettings::shouldCollectProcesess() const
{
    return boolValue(settingsDictionary(), "collect_procesess", false);
}

// The prompt is off unless the server turns it on, and a user who chose to always send is not
// asked again.
bool FLGSettings::shouldRequestPermissionToSubmit() const
{
    return boolValue(featuresDictionary(), "prompt_enabled", false)
        && !userDesiresReportsAlwaysBeSent();
}

bool FLGSettings::appNeedsOnboarding() const
{
    return appDictionary().value(QStringLiteral("status")).toString() == u"new";
}

bool FLGSettings::requiresUpdate() const
{
    return boolValue(appDictionary(), "update_required", false);
}

// An empty QUrl stands for a missing address. A value of another type is not converted to text, so
// a number does not become a relative URL.
QUrl FLGSettings::safeURLWithString(const QVariant &string)
{
    if (string.typeId() != QMetaType::QString || string.toString().isEmpty())
        return {};
    return QUrl(string.toString());
}

QUrl FLGSettings::appURL() const
{
    return safeURLWithString(appDictionary().value(QStringLiteral("url")));
}

QUrl FLGSettings::reportsURL() const
{
    return safeURLWithString(appDictionary().value(QStringLiteral("reports_url")));
}

QUrl FLGSettings::settingsURL() const
{
    return safeURLWithString(appDictionary().value(QStringLiteral("settings_url")));
}

QString FLGSettings::iconHash() const
{
    return iconDictionary().value(QStringLiteral("hash")).toString();
}

QSizeF FLGSettings::iconSize() const
{
    const QVariantMap icon = iconDictionary();
    const QVariant width = icon.value(QStringLiteral("width"));
    const QVariant height = icon.value(QStringLiteral("height"));
    // Both sides are needed; one alone gives a zero size rather than a half-filled one.
    if (!isNumber(width) || !isNumber(height))
        return QSizeF(0, 0);
    return QSizeF(width.toDouble(), height.toDouble());
}

bool FLGSettings::iconPrerendered() const
{
    return boolValue(iconDictionary(), "prerendered", false);
}

// The string table wins over the server's text, which wins over the built-in one. If the server
// sends "Oops" as title and the table has no entry, the prompt says "Oops"; a table entry replaces
// it.
QString FLGSettings::promptText(const char *key, const char *tableKey, const char *fallback) const
{
    const QVariant server = promptDictionary().value(QString::fromLatin1(key));
    const QString text
        = server.typeId() == QMetaType::QString ? server.toString() : QString::fromUtf8(fallback);
    const QString localized
        = vx::localized(QString::fromLatin1(tableKey), QStringLiteral("Faultledger"));
    // The string table answers the key itself when it has no entry.
    return localized == QString::fromLatin1(tableKey) ? text : localized;
}

QString FLGSettings::interactivePromptTitle() const
{
    return promptText("title", "FaultledgerCrashSubmissionPromptTitle", "Send Crash Report?");
}

QString FLGSettings::interactivePromptMessage() const
{
    return promptText("message", "FaultledgerCrashSubmissionPromptMessage",
        "Looks like we crashed! Please help us fix the problem by sending a crash report.");
}

QString FLGSettings::interactivePromptSendTitle() const
{
    return promptText("send_button_title", "FaultledgerCrashSubmissionSendTitle", "Send");
}

QString FLGSettings::interactivePromptAlwaysSendTitle() const
{
    return promptText(
        "always_send_button_title", "FaultledgerCrashSubmissionAlwaysSendTitle", "Always Send");
}

QString FLGSettings::interactivePromptCancelTitle() const
{
    return promptText("cancel_button_title", "FaultledgerCrashSubmissionCancelTitle", "Don't Send");
}

bool FLGSettings::shouldIncludeInteractiveAlwaysSendOption() const
{
    return boolValue(promptDictionary(), "show_always_send_button", false);
}

bool FLGSettings::shouldIncludeInteractiveCancelOption() const
{
    return boolValue(promptDictionary(), "show_cancel_button", false);
}

bool FLGSettings::shouldCollectAnalytics() const
{
    return boolValue(featuresDictionary(), "collect_analytics", false);
}

qint64 FLGSettings::logBufferSize() const
{
    // A 32-bit value, sign-extended.
    return static_cast<qint32>(integerValue(sessionDictionary(), "log_buffer_size", 0));
}

quint32 FLGSettings::maxCustomKeyValuePairs() const
{
    return static_cast<quint32>(integerValue(sessionDictionary(), "max_custom_key_value_pairs", 0));
}

QUrl FLGSettings::analyticsURL() const
{
    return safeURLWithString(analyticsDictionary().value(QStringLiteral("url")));
}

bool FLGSettings::shouldFlushAnalyticsOnBackground() const
{
    return boolValue(analyticsDictionary(), "flush_on_background", false);
}

qint64 FLGSettings::flushIntervalSecs() const
{
    return integerValue(analyticsDictionary(), "flush_interval_secs", 0);
}

qint64 FLGSettings::maxFileCountPerSend() const
{
    return integerValue(analyticsDictionary(), "max_file_count_per_send", 0);
}

// Cut to 32 bits like logBufferSize, while the file count limits beside it keep all 64.
qint64 FLGSettings::maxByteSizePerFile() const
{
    return static_cast<qint32>(integerValue(analyticsDictionary(), "max_byte_size_per_file", 0));
}

qint64 FLGSettings::maxPendingSendFileCount() const
{
    return integerValue(analyticsDictionary(), "max_pending_send_file_count", 0);
}

QUrl FLGSettings::betaUpdateEndpoint() const
{
    return safeURLWithString(betaDictionary().value(QStringLiteral("update_endpoint")));
}

// The hour stands in only for a missing or non-numeric value; unlike in cacheDuration, a 0 from
// the server is kept.
qint64 FLGSettings::betaUpdateSuspendDurationSecs() const
{
    return integerValue(betaDictionary(), "update_suspend_duration", 3600);
}
