#pragma once

// Update checks of builds distributed for testing: the controller asks once the first settings
// arrive, keeps what the server offers, and pauses checks after every answer. Nothing shows
// the offer to the user.

#include "crashreporting/flgclient.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flgqueue.h"
#include "crashreporting/flgsettings.h"

#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

inline constexpr const char *FLGBetaErrorDomain = "FLGBetaErrorDomain";

struct FLGBetaUpdate {
    QUrl url;
    QString version;
    QString promptTitle;
    QString promptMessage;
    QString cancelLabel;
    QString installLabel;

    static FLGBetaUpdate initWithDictionary(const QVariantMap &dictionary);
};

using FLGBetaCompletion
    = std::function<void(const std::optional<QVariantMap> &, const vx::Error &)>;

class FLGBetaClient : public FLGClientBase
{
public:
    FLGBetaClient()
        : FLGClientBase(QUrl())
    {
    }

    // The endpoint with "?build_version=..&display_version=..&instance=..&source=..", appended
    // even when the endpoint has a query already; empty for an endpoint without text.
    QString appendUpdateQueryParamsToURL(const QUrl &endpoint) const;
    void getUpdateWithURL(const QUrl &endpoint, FLGBetaCompletion completion);
};

class FLGBetaController
{
public:
    FLGBetaController();
    ~FLGBetaController();

    void setBetaClient(FLGBetaClient *client) { m_client = client; }
    void setSettings(const FLGSettings &settings);
    bool hasSettings() const;

    void checkForUpdate();
    void applicationWillEnterForeground() { checkForUpdate(); }
    // Nothing happens (the completion does not run) while checks are not wanted.
    void maybeGetUpdate(std::function<void()> completion);
    bool shouldGetUpdates() const;
    void temporarilySuspendChecks();
    void allowChecks();

    std::optional<FLGBetaUpdate> update() const;
    bool checksSuspended() const { return m_checksSuspended; }
    // How checks learn whether this build takes part (tests replace it).
    std::function<bool()> isSupported = [] { return FLGBetaIsSupported(); };
    // Seconds before a failed check is tried again.
    int retryIntervalSeconds = 900;
    // Waits for the work queued so far (tests).
    void drain()
    {
        m_queue->sync([] {});
    }

private:
    std::unique_ptr<FLGDispatchQueue> m_queue;
    FLGBetaClient *m_client = nullptr;
    std::optional<FLGSettings> m_settings;
    std::optional<FLGBetaUpdate> m_update;
    std::atomic<bool> m_checksSuspended = false;
    bool m_retrying = false;
    // Bumped whenever a suspension starts or ends, so a stale timer does nothing.
    quint64 m_suspension = 0;
};
