/*
 * Asks a server whether a newer test build is on offer and keeps the answer. A check passes the
 * gate in shouldGetUpdates, moves to the controller's queue, and has the client send a GET whose
 * answer comes back through a completion. That completion returns to the queue, where a good
 * answer pauses further checks and may replace the stored offer, while a failure schedules another
 * try. A client and settings must both be in place before a check sends a request.
 */
#include "crashreporting/flgbeta.h"

#include "crashreporting/flgdebug.h"

#include "crashreporting/flghost.h"

#include "platform/core/stringstable.h"

#include <limits>

namespace
{

// An empty entry counts as missing too, so a translation cannot blank out a title or a button.
QString localized(const char *key, const QString &fallback)
{
    // The main bundle's string table "Faultledger" may give the prompt its own words.
    const QString text = vx::localized(QString::fromLatin1(key), QStringLiteral("Faultledger"));
    // The table answers the key itself when it has no entry.
    return text.isEmpty() || text == QLatin1String(key) ? fallback : text;
}

} // namespace

FLGBetaUpdate FLGBetaUpdate::initWithDictionary(const QVariantMap &dictionary)
{
    // Nothing is validated here: a missing key gives an empty URL or version. The controller
    // therefore looks for "url" before it calls this.
    FLGBetaUpdate update;
    update.url = QUrl(dictionary.value(QStringLiteral("url")).toString());
    update.version = dictionary.value(QStringLiteral("version_string")).toString();
    update.promptTitle
        = localized("FaultledgerDistributionPromptTitle", QStringLiteral("New Build Available"));
    // The application name goes into the fallback before the lookup, while wording from the table
    // is used as it stands.
    update.promptMessage = localized("FaultledgerDistributionPromptMessage",
        QStringLiteral("A new version of %1 is available for testing.")
            .arg(FLGExecutableGetApplicationName()));
    update.cancelLabel
        = localized("FaultledgerDistributionPromptCancelTitle", QStringLiteral("Cancel"));
    update.installLabel
        = localized("FaultledgerDistributionPromptInstallTitle", QStringLiteral("Install"));
    return update;
}

QString FLGBetaClient::appendUpdateQueryParamsToURL(const QUrl &endpoint) const
{
    const QString base = QString::fromUtf8(endpoint.toEncoded());
    // Tested before the query is added, because the joined text would never be empty.
    // getUpdateWithURL relies on the empty result to notice a missing endpoint.
    if (base.isEmpty())
        return {};
    return base + buildQuery();
}

void FLGBetaClient::getUpdateWithURL(const QUrl &endpoint, FLGBetaCompletion completion)
{
    const QString url = appendUpdateQueryParamsToURL(endpoint);
    if (url.isEmpty()) {
        // The completion runs here before the method returns, and no request is sent.
        completion(std::nullopt,
            vx::Error(QString::fromLatin1(FLGBetaErrorDomain), -1,
                QStringLiteral("There is no beta update address.")));
        return;
    }
    FLGWebRequest request = FLGWebRequest::requestWithMethod(QStringLiteral("GET"), QString());
    // This client is built with an empty base URL, so the request carries the whole address and
    // its path stays empty. The text is already percent-encoded, hence fromEncoded.
    request.URL = QUrl::fromEncoded(url.toUtf8());
    FLGDebugLog("[Faultledger] Beta Update-Check url string: '%@'", request.URL.toString());
    // The enciphered bytes are binary, so they travel as hex. With no identification, or when
    // enciphering fails, the header is left out and the check still goes ahead.
    const QByteArray identification = identificationData();
    if (!identification.isEmpty())
        request.addValueForHTTPHeaderField(
            QString::fromLatin1(identification.toHex()), QStringLiteral("X-FAULTLEDGER-D"));
    request.addValueForHTTPHeaderField(
        delegate() ? delegate()->APIKey() : QString(), QStringLiteral("X-FAULTLEDGER-API-KEY"));
    webClient().startRequest(std::move(request), [completion](const FLGWebResponse &response) {
        FLGDebugLog("[Faultledger] Beta update-check response: {status: %ld, error: %@}",
            response.statusCode, response.error);
        // One of three outcomes ends the call: a transport error, a usable dictionary, or the
        // general error below. A successful status with a list as its body, for example, gets the
        // general error.
        if (!response.error.isNull()) {
            completion(std::nullopt, response.error);
            return;
        }
        if (response.wasSuccessful() && response.body.typeId() == QMetaType::QVariantMap) {
            FLGDebugLog("[Faultledger] Beta update body: %@", response.body);
            completion(response.body.toMap(), vx::Error());
            return;
        }
        completion(std::nullopt,
            vx::Error(QString::fromLatin1(FLGBetaErrorDomain), -1,
                QStringLiteral("The beta update answer is not usable.")));
    });
}

FLGBetaController::FLGBetaController()
    : m_queue(std::make_unique<FLGDispatchQueue>(QStringLiteral("com.faultledger.beta")))
{
}

FLGBetaController::~FLGBetaController()
{
    // Waits for the queue and clears the state there, so a running block does not lose the client
    // midway. The client is not owned and is merely forgotten.
    m_queue->sync([this] {
        m_client = nullptr;
        m_update.reset();
    });
}

void FLGBetaController::setSettings(const FLGSettings &settings)
{
    // Capturing by reference works because sync returns after the block has run.
    m_queue->sync([&] { m_settings = settings; });
}

bool FLGBetaController::hasSettings() const
{
    bool present = false;
    m_queue->sync([&] { present = m_settings.has_value(); });
    return present;
}

std::optional<FLGBetaUpdate> FLGBetaController::update() const
{
    // The caller gets a copy, which later checks do not change.
    std::optional<FLGBetaUpdate> result;
    m_queue->sync([&] { result = m_update; });
    return result;
}

bool FLGBetaController::shouldGetUpdates() const
{
    // The settings come last because reading them waits for the queue. The suspension flag is
    // atomic, so a paused controller answers without that wait.
    return isSupported() && !m_checksSuspended && hasSettings();
}

void FLGBetaController::checkForUpdate()
{
    maybeGetUpdate(nullptr);
}

void FLGBetaController::maybeGetUpdate(std::function<void()> completion)
{
    if (!shouldGetUpdates())
        return;
    m_queue->async([this, completion] {
        // Tested again on the queue, since things may have changed since the gate above. While a
        // retry is pending, other checks stop here and their completions do not run.
        if (m_retrying || !m_client || !m_settings)
            return;
        FLGDebugLog("[Faultledger] Loading beta update");
        m_client->getUpdateWithURL(m_settings->betaUpdateEndpoint(),
            [this, completion](const std::optional<QVariantMap> &answer, const vx::Error &error) {
                if (answer && error.isNull()) {
                    // The answer is copied into the block, because the reference ends with this
                    // callback. The update and the retry flag are then changed on the queue.
                    m_queue->async([this, answer, completion] {
                        temporarilySuspendChecks();
                        m_retrying = false;
                        FLGDebugLog("[Faultledger] Beta update loaded");
                        // An answer without "url" still pauses checks and leaves an earlier offer
                        // in place.
                        if (answer->contains(QStringLiteral("url")))
                            m_update = FLGBetaUpdate::initWithDictionary(*answer);
                        if (completion)
                            completion();
                    });
                    return;
                }
                FLGDebugLog("[Faultledger] Failed to load beta update");
                FLGDebugLog("[Faultledger] Beta update load scheduled (%lld)",
                    qint64(retryIntervalSeconds));
                m_queue->sync([this] { m_retrying = true; });
                m_queue->after(retryIntervalSeconds * 1000, [this, completion] {
                    // Cleared first, or the check started on the next line would stop at the retry
                    // test. The original completion goes along, so it can still run after a later
                    // success.
                    m_retrying = false;
                    maybeGetUpdate(completion);
                });
            });
    });
}

void FLGBetaController::temporarilySuspendChecks()
{
    // Runs on the beta queue, whose event loop carries the timer.
    if (!m_settings)
        return;
    m_checksSuspended = true;
    // The timer remembers this number. If suspension 1 is ended early the counter becomes 2 and
    // the next suspension takes 3, so the first timer, still holding 1, cannot cut the new pause
    // short.
    const quint64 suspension = ++m_suspension;
    // The server may ask for a pause of any length: the milliseconds saturate.
    const qint64 seconds = std::min(
        m_settings->betaUpdateSuspendDurationSecs(), std::numeric_limits<qint64>::max() / 1000);
    // The cap keeps the product in range: 9223372036854775807 / 1000 is 9223372036854775, and 1000
    // times that is still below the maximum.
    m_queue->after(seconds * 1000, [this, suspension] {
        if (suspension == m_suspension)
            allowChecks();
    });
}

void FLGBetaController::allowChecks()
{
    m_checksSuspended = false;
    // When checks are allowed early, this makes the timer still pending miss its number.
    ++m_suspension;
}
