#pragma once

// The server's settings for this build, kept on disk as "settings.plist" for a limited time,
// with typed questions and their defaults.

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class FLGSettings
{
public:
    // Nothing unless the file reads as a dictionary whose "settings_version" is the number 2.
    static std::optional<FLGSettings> initWithCachePath(const QString &cachePath);
    FLGSettings(const QString &cachePath, const QVariantMap &dictionary);

    // Stores "valid_until" (now + cache duration) in the "settings" section and writes the
    // dictionary atomically: a file beside the cache is renamed over it, so a failed write
    // keeps the previous cache.
    static bool writeSettings(const QVariantMap &dictionary, const QString &path);

    static bool userDesiresReportsAlwaysBeSent();
    static void setUserDesiresReportsAlwaysBeSent(bool always);

    // The clock used for "valid_until" (tests replace it).
    static void setClockForTesting(std::function<QDateTime()> clock);

    QString cachePath() const { return m_cachePath; }
    QVariantMap dictionary() const { return m_dictionary; }

    QVariantMap appDictionary() const;
    QVariantMap promptDictionary() const;
    QVariantMap settingsDictionary() const;
    QVariantMap sessionDictionary() const;
    QVariantMap featuresDictionary() const;
    QVariantMap analyticsDictionary() const;
    QVariantMap betaDictionary() const;
    QVariantMap iconDictionary() const;

    bool isOutdated() const;
    quint64 cacheDuration() const;
    bool shouldCollectCrashReports() const;
    bool shouldCollectProcesess() const;
    bool shouldCollectOnPlatform() const { return true; }
    bool shouldSubmitSynchronously() const { return false; }
    bool shouldRequestPermissionToSubmit() const;
    bool appNeedsOnboarding() const;
    bool requiresUpdate() const;
    QUrl appURL() const;
    QUrl reportsURL() const;
    QUrl settingsURL() const;
    QString iconHash() const;
    QSizeF iconSize() const;
    bool iconPrerendered() const;

    QString interactivePromptTitle() const;
    QString interactivePromptMessage() const;
    QString interactivePromptSendTitle() const;
    QString interactivePromptAlwaysSendTitle() const;
    QString interactivePromptCancelTitle() const;
    bool shouldIncludeInteractiveAlwaysSendOption() const;
    bool shouldIncludeInteractiveCancelOption() const;

    bool shouldCollectAnalytics() const;
    qint64 logBufferSize() const;
    quint32 maxCustomKeyValuePairs() const;
    QUrl analyticsURL() const;
    bool shouldFlushAnalyticsOnBackground() const;
    qint64 flushIntervalSecs() const;
    qint64 maxFileCountPerSend() const;
    qint64 maxByteSizePerFile() const;
    qint64 maxPendingSendFileCount() const;
    QUrl betaUpdateEndpoint() const;
    qint64 betaUpdateSuspendDurationSecs() const;

    static QUrl safeURLWithString(const QVariant &string);

private:
    QString promptText(const char *key, const char *tableKey, const char *fallback) const;

    QString m_cachePath;
    QVariantMap m_dictionary;
};
