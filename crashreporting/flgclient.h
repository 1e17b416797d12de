#pragma once

// The clients that talk to the reporting server. Every request carries the SDK's fixed
// headers and the API key; two identification headers carry data enciphered with a key
// derived at run time from the API key and the bundle identifier.

#include "crashreporting/flgicon.h"
#include "crashreporting/flgweb.h"

#include "platform/core/error.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

inline constexpr const char *FLGClientErrorDomain = "FLGClientErrorDomain";
inline constexpr const char *FLGDeveloperToken = "b86f02d4e7a9c31f5d08e6b2a4c97f130d5e8a26";

// What the clients need to know about the application. The defaults answer from the running
// executable and the crash context; the SDK facade overrides what it owns.
class FLGClientDelegate
{
public:
    virtual ~FLGClientDelegate() = default;
    virtual QString APIKey() const = 0;
    virtual QString bundleId() const;
    virtual QString applicationName() const;
    virtual QString bundleVersion() const;
    virtual QString shortBundleVersion() const;
    virtual QMap<QString, QString> executableSlices() const;
    virtual QString minimumSDKVersion() const;
    virtual QString builtSDKVersion() const;
    virtual uint32_t deviceState() const;
    virtual int deliveryMechanism() const;
    virtual std::optional<FLGIcon> icon() const;
    virtual QVariantMap identificationDictionary() const;
    virtual std::optional<QVariantList> eventArray() const;
    virtual void removeInstallEventKey() const;
};

class FLGClientBase
{
public:
    explicit FLGClientBase(const QUrl &url);
    virtual ~FLGClientBase();

    FLGWebClient &webClient() { return *m_webClient; }
    void setDelegate(const FLGClientDelegate *delegate) { m_delegate = delegate; }
    const FLGClientDelegate *delegate() const { return m_delegate; }

    // SHA-1 of the slice UUIDs in architecture order; "(unknown)" without slices.
    QString instanceIdentifier() const;
    // The delivery mechanism as a decimal.
    QString sourceString() const;
    // "?build_version=..&display_version=..&instance=..&source=..", the build's query.
    QString buildQuery() const;
    // The identification dictionary enciphered; empty when it has no entries.
    QByteArray identificationData() const;

    QByteArray newHashedKey() const;
    static QByteArray newHashedKeyWithSeed(const QString &seed, const QString &salt);
    // AES-256-ECB with PKCS#7 padding under the hashed key; empty when enciphering fails.
    QByteArray headerDataForData(const QByteArray &data) const;
    QByteArray headerDataForDictionary(const QVariantMap &dictionary) const;
    QByteArray headerDataForArray(const QVariantList &array) const;
    // {"key":"value",...} without escaping, in the dictionary's order.
    static QString headerStringForDictionary(const QVariantMap &dictionary);

protected:
    QString APIKey() const;

private:
    std::unique_ptr<FLGWebClient> m_webClient;
    const FLGClientDelegate *m_delegate = nullptr;
};

using FLGErrorCompletion = std::function<void(const vx::Error &)>;
using FLGSettingsCompletion
    = std::function<void(const std::optional<QVariantMap> &, const vx::Error &)>;

class FLGSettingsClient : public FLGClientBase
{
public:
    explicit FLGSettingsClient(const QUrl &url);

    // The settings path with its query (relative to the settings endpoint).
    QString settingsPath() const;
    void loadSettingsWithCompletion(FLGSettingsCompletion completion);
    // The conversion events enciphered, or empty.
    QByteArray eventData() const;
    void removeInstallEventKey() const;

    void configureApplicationUsingURL(
        const QUrl &url, bool asNewApp, FLGErrorCompletion completion);
    void submitFLGFileAtPath(const QString &path, const QUrl &url, FLGErrorCompletion completion);
    void submitInvalidRecordAtPath(
        const QString &path, const QUrl &url, FLGErrorCompletion completion);
    void submitFLGFileAtPath(
        const QString &path, const QUrl &url, bool asInvalid, FLGErrorCompletion completion);
    void submitEventLogFilesAtPaths(
        const QStringList &paths, const QUrl &url, FLGErrorCompletion completion);

    // Library name -> version, sent with the app configuration.
    QMap<QString, QString> SDKKitVersions;

private:
    static vx::Error uploadError(const FLGWebResponse &response);
};
