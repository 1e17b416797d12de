#pragma once

// The SDK's small HTTP layer on QtNetwork: requests with query strings and multipart form
// bodies, responses decoded from JSON, property lists or left raw. No cache, no retries.

#include "crashreporting/flgqueue.h"

#include "platform/core/error.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QSslError>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

inline constexpr const char *FLGWebClientErrorDomain = "FLGWebClientErrorDomain";
// Transport failures (no answer, refused connection, time-out).
inline constexpr const char *FLGURLErrorDomain = "NSURLErrorDomain";
inline constexpr int FLGURLErrorTimedOut = -1001;
inline constexpr int FLGURLErrorDataLengthExceedsMaximum = -1103;

class FLGWebRequest
{
public:
    static FLGWebRequest requestWithMethod(const QString &method, const QString &path);
    explicit FLGWebRequest(const QString &method);

    QString method;
    QString path;
    QUrl URL;
    // Query parameters, in the order given.
    QList<QPair<QString, QString>> parameters;
    // Whether the server is trusted despite certificate errors; without one the errors fail
    // the request.
    std::function<bool(const QList<QSslError> &)> protectionSpaceHandler;

    const QMap<QString, QString> &customHeaders() const { return m_customHeaders; }
    // Form records {"field", "value" (text or data), "mime-type", "filename"}; absent until the
    // first one is added.
    const std::optional<QVariantList> &formFields() const { return m_formFields; }

    void addValueForHTTPHeaderField(const QString &value, const QString &field);
    // Adds each header the request does not have yet: headers set on the request win.
    void addHeaders(const QMap<QString, QString> &headers);
    void addFormRecord(const QVariantMap &record);
    void addValueForFormField(const QString &value, const QString &field);
    void addDataForFormField(const QByteArray &data, const QString &mimeType,
        const QString &fileName, const QString &field);
    void setFormData(const QVariantMap &dictionary);
    // One text record per key, named "prefix[key]".
    void addValueForFormFromDict(const QVariantMap &dictionary, const QString &prefix = QString());

    QUrl fullURL() const;
    // The multipart body, or nothing without form records. Sets the "Content-Type" header.
    std::optional<QByteArray> formData();

private:
    QMap<QString, QString> m_customHeaders;
    std::optional<QVariantList> m_formFields;
};

class FLGWebResponse
{
public:
    QUrl requestURL;
    quint64 statusCode = 0;
    QMap<QString, QString> responseHeaders;
    QByteArray responseData;
    // Decoded from the body by its content type; absent for an empty body.
    QVariant body;
    vx::Error error;

    void appendData(const QByteArray &data) { responseData.append(data); }
    // The value of a response header; field names are compared without regard to case, as
    // HTTP defines them. Empty when the answer has no such header.
    QString valueForHTTPHeaderField(const QString &field) const;
    bool wasSuccessful() const { return error.isNull() && statusCode >= 200 && statusCode < 300; }
    QString description() const;
};

using FLGWebCompletion = std::function<void(const FLGWebResponse &)>;

class FLGWebClientTransaction;

class FLGWebClient
{
public:
    explicit FLGWebClient(const QUrl &baseURL);
    ~FLGWebClient();
    FLGWebClient(const FLGWebClient &) = delete;
    FLGWebClient &operator=(const FLGWebClient &) = delete;

    // Escapes every reserved character of a query component; existing escapes stay.
    static QString escapeURLString(const QString &text);
    static QVariant decodeJSON(const QByteArray &data);

    QUrl URL() const { return m_url; }
    QMap<QString, QString> customHeaders() const;
    void addValueForHeader(const QString &value, const QString &header);

    // Completions of asynchronous requests run on a worker thread; synchronous ones on the
    // client's own thread before the call returns.
    void startRequest(FLGWebRequest request, FLGWebCompletion completion);
    void startRequest(FLGWebRequest request, quint64 expectedStatus, FLGWebCompletion completion);
    void syncStartRequest(FLGWebRequest request, const FLGWebCompletion &completion);
    void syncStartRequest(
        FLGWebRequest request, quint64 expectedStatus, const FLGWebCompletion &completion);
    void getPath(const QString &path, FLGWebCompletion completion);
    void getURL(const QUrl &url, FLGWebCompletion completion);
    void postFormDataToPath(
        const QVariantMap &dictionary, const QString &path, FLGWebCompletion completion);

    // How long a request may go without progress before it fails (15 s).
    void setTimeoutInterval(int milliseconds) { m_limits.idleTimeout = milliseconds; }
    int timeoutInterval() const { return m_limits.idleTimeout; }

    // Every answer is bounded, whatever the server does: a body larger than the size limit or
    // a request that lasts longer than the whole-request time fails with a transport error
    // instead of eating memory. Redirects are never followed (the redirect is the answer).
    struct Limits {
        int idleTimeout = 15000; // milliseconds without progress
        int totalTimeout = 60000; // milliseconds from start to the last byte
        qint64 maximumResponseSize = 1 << 20; // bytes of body
    };
    void setLimits(const Limits &limits) { m_limits = limits; }
    Limits limits() const { return m_limits; }
    // Requests still running.
    int liveTransactionCount() const;

private:
    FLGWebClientTransaction *prepare(FLGWebRequest &request);
    static FLGWebCompletion expecting(quint64 status, FLGWebCompletion completion);

    QUrl m_url;
    std::unique_ptr<FLGDispatchQueue> m_queue;
    QNetworkAccessManager *m_manager = nullptr;
    QMap<QString, QString> m_customHeaders;
    QSet<FLGWebClientTransaction *> m_connections;
    Limits m_limits;
};
