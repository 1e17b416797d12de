/*
 * Builds and sends the requests of the crash reporter: fetching settings, registering the
 * application, and uploading reports and event logs. A delegate supplies the facts about the
 * application; the base class turns them into a query, an instance identifier and enciphered
 * header data, and the settings client puts these into requests for its web client. Results come
 * back through completions, where a null error means success. The delegate should be set before
 * the first request, because without it the API key and bundle identifier are empty, and the
 * cipher key is derived from both.
 */
#include "crashreporting/flgclient.h"
#include "crashreporting/flgvariant.h"

#include "crashreporting/flgcontext.h"
#include "crashreporting/flgdebug.h"
#include "crashreporting/flgevents.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flglogging.h"

#include "platform/core/log.h"
#include "platform/core/userdefaults.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace
{

// Enciphered data is binary and would not survive in a header, so it is written as two characters
// per byte: a 16-byte block becomes 32 characters.
QString hexText(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex());
}

// The codes used below are -1 for settings that did not load, -2 for a failed configuration, -3
// for a missing URL, -4 for an unreadable file, -5 for an upload refused with a 4xx status and -6
// for other unsuccessful uploads.
vx::Error clientError(int code, const QString &description)
{
    return vx::Error(QString::fromLatin1(FLGClientErrorDomain), code, description);
}

QString contextText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// Delegate defaults -----------------------------------------------------------------------

QString FLGClientDelegate::bundleId() const
{
    return FLGExecutableGetBundleIdentifier();
}

QString FLGClientDelegate::applicationName() const
{
    return FLGExecutableGetApplicationName();
}

QString FLGClientDelegate::bundleVersion() const
{
    return FLGExecutableGetBundleVersion();
}

QString FLGClientDelegate::shortBundleVersion() const
{
    return FLGExecutableGetShortBundleVersion();
}

QMap<QString, QString> FLGClientDelegate::executableSlices() const
{
    return FLGExecutableGetExecutableSlices();
}

QString FLGClientDelegate::minimumSDKVersion() const
{
    return FLGExecutableGetMinimumSDKVersion();
}

QString FLGClientDelegate::builtSDKVersion() const
{
    return FLGExecutableGetBuiltSDKVersion();
}

uint32_t FLGClientDelegate::deviceState() const
{
    return FLGHostState();
}

int FLGClientDelegate::deliveryMechanism() const
{
    return FLGExecutableGetDeliveryMechansim();
}

std::optional<FLGIcon> FLGClientDelegate::icon() const
{
    // With no icon, the settings query carries no icon hash and the configuration form has no icon
    // fields. A delegate that has one overrides this.
    return std::nullopt;
}

QVariantMap FLGClientDelegate::identificationDictionary() const
{
    // The map sorts by key, so the order of the inserts below does not matter: "font_token" is
    // written out before "model" whichever went in first.
    QVariantMap dictionary;
    const FLGReadonlyContext *context = FLGContextShared.readonly;
    // Before the crash context is set up the whole dictionary stays empty, model and system
    // version included, and the identification header is then left out.
    if (!context || !FLGContextIsInitialized())
        return dictionary;
    const std::pair<const char *, const char *> texts[] = {
        { "mac_hardware_uuid", context->host.hardwareUUID },
        { "ios_vendor_identifier", context->identity.vendorId },
        { "ios_advertising_identifier", context->identity.advertisingId },
        { "application_installation_uuid", context->identity.installId },
        { "font_token", context->identity.fontToken },
    };
    // A null text leaves its key out, whereas an empty one is kept with an empty value.
    for (const auto &[key, text] : texts)
        if (text)
            dictionary.insert(QString::fromLatin1(key), contextText(text));
    const QString model = FLGHostGetModel();
    if (!model.isEmpty())
        dictionary.insert(QStringLiteral("model"), model);
    const QString version = FLGHostGetOSVersionNameWithOSVersion();
    if (!version.isEmpty())
        dictionary.insert(QStringLiteral("os_version"), version);
    // The network hardware address is added for this one SDK variant; the others leave the key
    // out.
    if (FLGCurrentSDKVariant() == FLGSDKVariant::V2_1_2) {
        const QString address = FLGHostNetworkHardwareAddress();
        if (!address.isEmpty())
            dictionary.insert(QStringLiteral("wifi_mac_address"), address);
    }
    return dictionary;
}

std::optional<QVariantList> FLGClientDelegate::eventArray() const
{
    // With conversion tracking off there is no list at all, which eventData treats like an empty
    // one.
    return FLGHostConversionTrackingIsEnabled() ? FLGEventsGetEvents() : std::nullopt;
}

void FLGClientDelegate::removeInstallEventKey() const
{
    vx::UserDefaults &defaults = vx::UserDefaults::standard();
    // The defaults are synchronized just when there was a key to remove, so repeated calls cost no
    // further write.
    if (FLGHostConversionTrackingIsEnabled()
        && defaults.objectForKey(QStringLiteral("FaultledgerInstallEventKey")).isValid()) {
        defaults.removeObject(QStringLiteral("FaultledgerInstallEventKey"));
        defaults.synchronize();
    }
}

// FLGClientBase ---------------------------------------------------------------------------

FLGClientBase::FLGClientBase(const QUrl &url)
    : m_webClient(std::make_unique<FLGWebClient>(url))
{
    // The variant is read once here and fixed the headers for the life of the client, while
    // settingsPath reads it on every call. It should be chosen before a client is made, so that
    // headers and path agree.
    const bool current = FLGCurrentSDKVariant() == FLGSDKVariant::Current;
    const std::pair<const char *, const char *> headers[] = {
        { "X-FAULTLEDGER-DEVELOPER-TOKEN", FLGDeveloperToken },
        { "User-Agent", FLGSDKGeneratorText() },
        { "X-FAULTLEDGER-API-CLIENT-TYPE", "Faultledger Mac SDK" },
        { "X-FAULTLEDGER-API-CLIENT-VERSION", FLGSDKVersionText() },
        // The older generation sent neither of these.
        { "X-FAULTLEDGER-API-CLIENT-DISPLAY-VERSION", current ? "2.2.5" : nullptr },
        { "X-FAULTLEDGER-API-CLIENT-BUILD-VERSION", current ? "39" : nullptr },
    };
    // A null value drops the header entirely instead of sending it empty.
    for (const auto &[name, value] : headers)
        if (value)
            m_webClient->addValueForHeader(QString::fromLatin1(value), QString::fromLatin1(name));
}

FLGClientBase::~FLGClientBase() = default;

QString FLGClientBase::APIKey() const
{
    return m_delegate ? m_delegate->APIKey() : QString();
}

QString FLGClientBase::instanceIdentifier() const
{
    const QMap<QString, QString> slices
        = m_delegate ? m_delegate->executableSlices() : QMap<QString, QString>();
    // The placeholder is returned as plain text, not hashed, so builds without slices share one
    // identifier.
    if (slices.isEmpty())
        return QStringLiteral("(unknown)");
    // The order follows the architecture names, not the UUIDs: arm64 with "B" and x86_64 with "A"
    // join to "BA". The same build thus gets the same identifier on every run.
    QString joined;
    for (const QString &uuid : slices) // QMap iterates in key order
        joined += uuid;
    return FLGHashNSString(joined);
}

QString FLGClientBase::sourceString() const
{
    // Without a delegate the source is "0".
    return QString::number(m_delegate ? m_delegate->deliveryMechanism() : 0);
}

QByteArray FLGClientBase::identificationData() const
{
    return m_delegate ? headerDataForDictionary(m_delegate->identificationDictionary())
                      : QByteArray();
}

QByteArray FLGClientBase::newHashedKey() const
{
    return newHashedKeyWithSeed(APIKey(), m_delegate ? m_delegate->bundleId() : QString());
}

// Derives the cipher key from the seed followed by the altered salt. newHashedKey passes the API
// key and the bundle identifier, so a change to either gives another key.
QByteArray FLGClientBase::newHashedKeyWithSeed(const QString &seed, const QString &salt)
{
    // Built here, so the key stands nowhere in the program's data.
    const QString from(QChar(0x2e));
    QString to;
    for (const char c : { '-', 'd', '-' })
        to.append(QLatin1Char(c));
    QString changedSalt = salt;
    // Each full stop in the salt becomes "-d-", so "a.b.c" is hashed as "a-d-b-d-c". The seed is
    // left as it is.
    changedSalt.replace(from, to);
    const QByteArray joined = (seed + changedSalt).toUtf8();
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(joined.constData()),
        static_cast<size_t>(joined.size()), digest);
    // The 20-byte digest gives 40 hex characters, of which the first 32 are kept. Those characters
    // are themselves the key bytes, which makes the 32 bytes that AES-256 takes; they must not be
    // decoded from hex first.
    return QByteArray(reinterpret_cast<const char *>(digest), SHA_DIGEST_LENGTH).toHex().left(32);
}

QByteArray FLGClientBase::headerDataForData(const QByteArray &data) const
{
    QByteArray key = newHashedKey();
    // Padding adds between 1 and 16 bytes, so 16 spare bytes are enough. Input of 20 bytes gives
    // 32 bytes of output, and input of 32 bytes gives 48.
    QByteArray output(data.size() + 16, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    EVP_CIPHER_CTX *cipher = EVP_CIPHER_CTX_new();
    // The chain stops at the first step that fails, so no step works on a cipher that was not set
    // up. The final step writes behind what the update step produced, hence the offset by length.
    const bool ok = cipher
        && EVP_EncryptInit_ex(cipher, EVP_aes_256_ecb(), nullptr,
               reinterpret_cast<const unsigned char *>(key.constData()), nullptr)
            == 1
        && EVP_EncryptUpdate(cipher, reinterpret_cast<unsigned char *>(output.data()), &length,
               reinterpret_cast<const unsigned char *>(data.constData()),
               static_cast<int>(data.size()))
            == 1
        && EVP_EncryptFinal_ex(
               cipher, reinterpret_cast<unsigned char *>(output.data()) + length, &finalLength)
            == 1;
    // Freeing a null context does nothing, so this one call serves success and failure alike.
    EVP_CIPHER_CTX_free(cipher);
    // The key is overwritten before either return.
    key.fill(0);
    if (!ok)
        return {};
    // Cuts off the part of the buffer that was never written: for 20 bytes of input, 32 of the 36
    // bytes remain.
    output.truncate(length + finalLength);
    return output;
}

QString FLGClientBase::headerStringForDictionary(const QVariantMap &dictionary)
{
    QString text = QStringLiteral("{");
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        text += u'"' + it.key() + QStringLiteral("\":\"") + it.value().toString()
            + QStringLiteral("\",");
    // Removes the comma after the last entry, so {"a":"1","b":"2", loses its end before the brace
    // is added. This needs at least one entry, since otherwise the opening brace would be taken.
    text.chop(1);
    return text + u'}';
}

QByteArray FLGClientBase::headerDataForDictionary(const QVariantMap &dictionary) const
{
    // Keeps empty dictionaries away from the text builder, and gives callers an empty result by
    // which they leave the header out.
    if (dictionary.isEmpty())
        return {};
    return headerDataForData(headerStringForDictionary(dictionary).toUtf8());
}

QByteArray FLGClientBase::headerDataForArray(const QVariantList &array) const
{
    // The objects are joined into one list and enciphered together, so the whole list shares a
    // single padding and a single header.
    QStringList parts;
    for (const QVariant &element : array)
        parts.append(headerStringForDictionary(element.toMap()));
    return headerDataForData((u'[' + parts.join(u',') + u']').toUtf8());
}

// FLGSettingsClient -----------------------------------------------------------------------

FLGSettingsClient::FLGSettingsClient(const QUrl &url)
    : FLGClientBase(url)
{
    // Set on the web client and not on one request, so it applies to the configuration and upload
    // requests too.
    webClient().addValueForHeader(QStringLiteral("application/x-plist"), QStringLiteral("Accept"));
}

QString FLGSettingsClient::settingsPath() const
{
    const FLGClientDelegate *d = delegate();
    const auto escape = FLGWebClient::escapeURLString;
    const QString platforms = FLGCurrentSDKVariant() == FLGSDKVariant::Current
        ? QStringLiteral("/spi/v2/platforms")
        : QStringLiteral("/spi/v1/platforms");
    QString path = platforms + QStringLiteral("/%1/apps").arg(QStringLiteral("mac"));
    // Each piece is filled in by its own arg call before it is appended. If one call filled the
    // whole path in stages, an escape such as %20 in the identifier could be taken for a
    // placeholder.
    path += QStringLiteral("/%1/settings").arg(escape(d ? d->bundleId() : QString()));
    path += buildQuery();
    if (d) {
        // The hash can start with an ampersand because buildQuery has already opened the query. An
        // icon with an empty hash is left out.
        if (const std::optional<FLGIcon> icon = d->icon(); icon && !icon->dataHash().isEmpty())
            path += QStringLiteral("&icon_hash=%1").arg(icon->dataHash());
    }
    return path;
}

QString FLGClientBase::buildQuery() const
{
    const FLGClientDelegate *d = delegate();
    const auto escape = FLGWebClient::escapeURLString;
    // The build version opens the query and is present even when empty, so the later parts can all
    // begin with an ampersand. Version 42 displayed as 1.3 gives
    // "?build_version=42&display_version=1.3", followed by the instance and the source.
    QString query
        = QStringLiteral("?build_version=%1").arg(escape(d ? d->bundleVersion() : QString()));
    const QString shortVersion = d ? d->shortBundleVersion() : QString();
    if (!shortVersion.isEmpty())
        query += QStringLiteral("&display_version=%1").arg(escape(shortVersion));
    const QString instance = instanceIdentifier();
    if (!instance.isEmpty())
        query += QStringLiteral("&instance=%1").arg(escape(instance));
    // The source is a decimal number, so it needs no escaping.
    query += QStringLiteral("&source=%1").arg(sourceString());
    return query;
}

QByteArray FLGSettingsClient::eventData() const
{
    const std::optional<QVariantList> events = delegate() ? delegate()->eventArray() : std::nullopt;
    // An empty list has to stop here, since it would otherwise be enciphered as "[]" and sent as a
    // header with no events in it.
    if (!events || events->isEmpty())
        return {};
    vx::log("[CT] events %li.", qint64(events->size()));
    return headerDataForArray(*events);
}

void FLGSettingsClient::removeInstallEventKey() const
{
    if (delegate())
        delegate()->removeInstallEventKey();
}

void FLGSettingsClient::loadSettingsWithCompletion(FLGSettingsCompletion completion)
{
    // This request has a path relative to the client's base URL, unlike the configuration and
    // upload requests, which carry a full URL of their own.
    FLGWebRequest request = FLGWebRequest::requestWithMethod(QStringLiteral("GET"), settingsPath());
    FLGDebugLog(
        "[Faultledger] Settings url string: '%@%@'", webClient().URL().toString(), request.path);
    // Events are sent just when the crash context has its writable part. The same test guards the
    // removal of the install event key after the answer.
    if (FLGContextShared.writable) {
        const QByteArray events = eventData();
        if (!events.isEmpty()) {
            vx::log("[CT] header data added.");
            request.addValueForHTTPHeaderField(hexText(events), QStringLiteral("X-FAULTLEDGER-E"));
        }
    }
    const QByteArray identification = identificationData();
    if (!identification.isEmpty())
        request.addValueForHTTPHeaderField(
            hexText(identification), QStringLiteral("X-FAULTLEDGER-D"));
    request.addValueForHTTPHeaderField(QString::number(delegate() ? delegate()->deviceState() : 0u),
        QStringLiteral("X-FAULTLEDGER-DEVICE-STATE"));
    request.addValueForHTTPHeaderField(APIKey(), QStringLiteral("X-FAULTLEDGER-API-KEY"));
    // The handler uses this object to remove the install event key, so the client must live until
    // the answer has arrived.
    webClient().startRequest(
        std::move(request), [this, completion](const FLGWebResponse &response) {
            FLGDebugLog("[Faultledger] Settings response: {status: %ld, error: %@}",
                response.statusCode, response.error);
            if (!response.error.isNull()) {
                completion(std::nullopt, response.error);
                return;
            }
            if (response.wasSuccessful() && response.body.typeId() == QMetaType::QVariantMap) {
                // The key goes once a usable answer is in. After an error or an unusable body it
                // stays, and the event can be sent with a later request.
                if (FLGContextShared.writable)
                    removeInstallEventKey();
                FLGDebugLog("[Faultledger] Settings body: %@", response.body);
                completion(response.body.toMap(), vx::Error());
                return;
            }
            // Reached when there was no transport error but the status was unsuccessful or the
            // body was not a dictionary.
            completion(
                std::nullopt, clientError(-1, QStringLiteral("The settings could not be loaded.")));
        });
}

void FLGSettingsClient::configureApplicationUsingURL(
    const QUrl &url, bool asNewApp, FLGErrorCompletion completion)
{
    // A missing URL is reported through the completion before this method returns, and nothing is
    // sent.
    if (url.isEmpty()) {
        FLGDebugLog("[Faultledger] [Client] configure URL invalid");
        completion(clientError(-3, QStringLiteral("The configuration URL is missing.")));
        return;
    }
    // The same form serves both cases; the method alone tells the server whether to create the
    // application or update it.
    FLGWebRequest request = FLGWebRequest::requestWithMethod(
        asNewApp ? QStringLiteral("POST") : QStringLiteral("PUT"), QString());
    request.URL = url;
    const FLGClientDelegate *d = delegate();
    const auto field = [&](const QString &value, const char *name) {
        request.addValueForFormField(value, QString::fromLatin1(name));
    };
    field(d ? d->bundleId() : QString(), "app[identifier]");
    field(instanceIdentifier(), "app[instance_identifier]");
    field(d ? d->applicationName() : QString(), "app[name]");
    field(d ? d->bundleVersion() : QString(), "app[build_version]");
    field(d ? d->shortBundleVersion() : QString(), "app[display_version]");
    field(sourceString(), "app[source]");
    field(d ? d->minimumSDKVersion() : QString(), "app[minimum_sdk_version]");
    field(d ? d->builtSDKVersion() : QString(), "app[built_sdk_version]");
    QVariantMap libraries;
    // Copied entry by entry because the form helper is given a variant map, while the versions are
    // kept as plain strings.
    for (auto it = SDKKitVersions.cbegin(); it != SDKKitVersions.cend(); ++it)
        libraries.insert(it.key(), it.value());
    request.addValueForFormFromDict(libraries, QStringLiteral("app[build][libraries]"));
    const QMap<QString, QString> slices = d ? d->executableSlices() : QMap<QString, QString>();
    // The field names carry no index, so position alone ties an architecture to its UUID. Each
    // pair must stay together in this order.
    for (auto it = slices.cbegin(); it != slices.cend(); ++it) {
        field(it.key(), "app[slices][][arch]");
        field(it.value(), "app[slices][][uuid]");
    }
    // Unlike settingsPath, this sends an icon even when its hash is empty.
    if (const std::optional<FLGIcon> icon = d ? d->icon() : std::nullopt) {
        field(icon->dataHash(), "app[icon][hash]");
        field(icon->prerendered() ? QStringLiteral("true") : QStringLiteral("false"),
            "app[icon][prerendered]");
        field(QString::number(static_cast<qulonglong>(icon->size().width())), "app[icon][width]");
        field(QString::number(static_cast<qulonglong>(icon->size().height())), "app[icon][height]");
        request.addDataForFormField(icon->data(), QStringLiteral("image/png"),
            QStringLiteral("icon.png"), QStringLiteral("app[icon][data]"));
    }
    request.addValueForHTTPHeaderField(APIKey(), QStringLiteral("X-FAULTLEDGER-API-KEY"));
    webClient().startRequest(std::move(request), [completion](const FLGWebResponse &response) {
        // A transport error takes precedence over the general code -2, so the caller sees the more
        // exact cause.
        if (!response.wasSuccessful() && response.error.isNull()) {
            completion(clientError(-2, QStringLiteral("The application could not be configured.")));
            return;
        }
        // Passes on the transport error, or a null error when the configuration succeeded.
        completion(response.error);
    });
}

// Sorts an upload's outcome: a transport error is passed through whatever the status, 404 becomes
// -5, 500 becomes -6, and a successful answer gives a null error.
vx::Error FLGSettingsClient::uploadError(const FLGWebResponse &response)
{
    if (response.error.isNull() && response.statusCode >= 400 && response.statusCode <= 499)
        return clientError(-5, QStringLiteral("The server rejected the upload."));
    if (response.error.isNull() && !response.wasSuccessful())
        return clientError(-6, QStringLiteral("The upload did not succeed."));
    return response.error;
}

void FLGSettingsClient::submitFLGFileAtPath(
    const QString &path, const QUrl &url, FLGErrorCompletion completion)
{
    submitFLGFileAtPath(path, url, false, std::move(completion));
}

void FLGSettingsClient::submitInvalidRecordAtPath(
    const QString &path, const QUrl &url, FLGErrorCompletion completion)
{
    // Sends the same form as an ordinary report, with one extra header that marks the record as
    // invalid.
    submitFLGFileAtPath(path, url, true, std::move(completion));
}

void FLGSettingsClient::submitFLGFileAtPath(
    const QString &path, const QUrl &url, bool asInvalid, FLGErrorCompletion completion)
{
    if (url.isEmpty()) {
        FLGDebugLog("[Faultledger] [Client] submission URL invalid");
        completion(clientError(-3, QStringLiteral("The submission URL is missing.")));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        FLGDebugLog("[Faultledger] [Client] Could not read data from %@", path);
        completion(clientError(-4, QStringLiteral("The report could not be read.")));
        return;
    }
    // The whole file is read into memory before the request starts, so the upload does not depend
    // on the file afterwards.
    const QByteArray data = file.readAll();
    const QFileInfo info(path);
    FLGWebRequest request = FLGWebRequest::requestWithMethod(QStringLiteral("POST"), QString());
    request.URL = url;
    if (asInvalid)
        request.addValueForHTTPHeaderField(
            QStringLiteral("1"), QStringLiteral("X-FAULTLEDGER-INVALID-SESSION"));
    request.addValueForHTTPHeaderField(APIKey(), QStringLiteral("X-FAULTLEDGER-API-KEY"));
    // The identifier is the file name without its last suffix: "a.b.c" is sent as "a.b", while the
    // file field keeps the full name.
    request.addValueForFormField(info.completeBaseName(), QStringLiteral("report[identifier]"));
    request.addDataForFormField(data, QStringLiteral("application/octet-stream"), info.fileName(),
        QStringLiteral("report[file]"));
    // The handler gets its own copy of the name, as it may run after this method has returned.
    const QString fileName = info.fileName();
    webClient().startRequest(
        std::move(request), [completion, fileName](const FLGWebResponse &response) {
            FLGDebugLog("[Faultledger] Submission response: {status: %ld, error: %@}",
                response.statusCode, response.error);
            const QString requestId
                = response.valueForHTTPHeaderField(QStringLiteral("X-Request-Id"));
            // Logged for failed uploads as well; the real outcome is the error handed to the
            // completion below.
            FLGDebugLog(
                "[Faultledger] Submitted crash report with file name: \"%@\", request-id: %@",
                fileName, requestId.isEmpty() ? QStringLiteral("<none received>") : requestId);
            completion(uploadError(response));
        });
}

void FLGSettingsClient::submitEventLogFilesAtPaths(
    const QStringList &paths, const QUrl &url, FLGErrorCompletion completion)
{
    if (url.isEmpty()) {
        FLGDebugLog("[Faultledger] [Client] submision URL invalid");
        completion(clientError(-3, QStringLiteral("The submission URL is missing.")));
        return;
    }
    // Having nothing to send counts as success, and no request is made.
    if (paths.isEmpty()) {
        completion(vx::Error());
        return;
    }
    FLGWebRequest request = FLGWebRequest::requestWithMethod(QStringLiteral("POST"), QString());
    request.URL = url;
    request.addValueForHTTPHeaderField(APIKey(), QStringLiteral("X-FAULTLEDGER-API-KEY"));
    for (const QString &path : paths) {
        QFile file(path);
        // One unreadable log gives up the whole batch. Nothing has been sent by then, because the
        // request starts after the loop, and the completion runs just once.
        if (!file.open(QIODevice::ReadOnly)) {
            completion(clientError(-4, QStringLiteral("An event log could not be read.")));
            return;
        }
        // The file name serves as the form field's name too, so logs sent together should have
        // different names even when they lie in different folders.
        const QString name = QFileInfo(path).fileName();
        request.addDataForFormField(
            file.readAll(), QStringLiteral("application/vnd.faultledger.ios.events"), name, name);
    }
    // The logs go out in one request, so they share one result, sorted in the same way as a
    // report's.
    webClient().startRequest(std::move(request),
        [completion](const FLGWebResponse &response) { completion(uploadError(response)); });
}
