/*
 * Builds HTTP requests, runs them on one queue owned by the client and hands back decoded answers.
 * A request collects headers, query parameters and form records; prepare() completes it with the
 * client's URL and headers and wraps it in a transaction, which sends it, gathers the body within
 * the limits and settles on one error at most. The shared headers and the set of running
 * transactions are touched on that queue, which keeps them consistent without locks. Asynchronous
 * completions leave the queue for the thread pool, while a synchronous request waits on it in a
 * nested event loop.
 */
#include "crashreporting/flgweb.h"

#include "platform/core/propertylist.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>

namespace
{

const char *boundary = "AaB03x";

// Turns a Qt failure into the error that callers see. The time-out is asked first because it ends
// the request by abort(), which leaves a cancellation code that would otherwise fall through to
// the default -1.
vx::Error transportError(QNetworkReply::NetworkError code, const QString &text, bool timedOut)
{
    if (timedOut)
        return vx::Error(QString::fromLatin1(FLGURLErrorDomain), FLGURLErrorTimedOut,
            QStringLiteral("The request timed out."));
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return vx::Error(QString::fromLatin1(FLGURLErrorDomain), -1004,
            QStringLiteral("Could not connect to the server."));
    case QNetworkReply::HostNotFoundError:
        return vx::Error(QString::fromLatin1(FLGURLErrorDomain), -1003,
            QStringLiteral("A server with the specified hostname could not be found."));
    case QNetworkReply::RemoteHostClosedError:
        return vx::Error(QString::fromLatin1(FLGURLErrorDomain), -1005,
            QStringLiteral("The network connection was lost."));
    case QNetworkReply::SslHandshakeFailedError:
        return vx::Error(QString::fromLatin1(FLGURLErrorDomain), -1200, text);
    default:
        return vx::Error(QString::fromLatin1(FLGURLErrorDomain), -1, text);
    }
}

} // namespace

// FLGWebRequest ---------------------------------------------------------------------------

FLGWebRequest FLGWebRequest::requestWithMethod(const QString &method, const QString &path)
{
    Q_ASSERT(!path.isNull());
    FLGWebRequest request(method);
    request.path = path;
    return request;
}

FLGWebRequest::FLGWebRequest(const QString &method)
    : method(method)
{
    Q_ASSERT(!method.isEmpty());
}

void FLGWebRequest::addValueForHTTPHeaderField(const QString &value, const QString &field)
{
    m_customHeaders.insert(field, value);
}

void FLGWebRequest::addHeaders(const QMap<QString, QString> &headers)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        if (!m_customHeaders.contains(it.key()))
            m_customHeaders.insert(it.key(), it.value());
}

void FLGWebRequest::addFormRecord(const QVariantMap &record)
{
    if (!m_formFields)
        m_formFields = QVariantList();
    m_formFields->append(record);
}

void FLGWebRequest::addValueForFormField(const QString &value, const QString &field)
{
    addFormRecord({ { QStringLiteral("value"), value }, { QStringLiteral("field"), field },
        { QStringLiteral("mime-type"), QStringLiteral("text/plain") } });
}

void FLGWebRequest::addDataForFormField(
    const QByteArray &data, const QString &mimeType, const QString &fileName, const QString &field)
{
    QVariantMap record { { QStringLiteral("value"), data }, { QStringLiteral("field"), field },
        { QStringLiteral("filename"), fileName } };
    if (!mimeType.isEmpty())
        record.insert(QStringLiteral("mime-type"), mimeType);
    addFormRecord(record);
}

// Appends one text record per entry, in key order; records added before stay, so calling it twice
// sends both sets.
void FLGWebRequest::setFormData(const QVariantMap &dictionary)
{
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        addValueForFormField(it.value().toString(), it.key());
}

void FLGWebRequest::addValueForFormFromDict(const QVariantMap &dictionary, const QString &prefix)
{
    // Both places are filled by one arg() call, so a "%2" inside the prefix is not taken for a
    // place marker. Prefix "user" and key "id" give "user[id]".
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        addValueForFormField(it.value().toString(), QStringLiteral("%1[%2]").arg(prefix, it.key()));
}

// Each pair is appended as "key=value&" and the last "&" is cut: ("q", "a b") and ("n", "1") give
// "?q=a%20b&n=1". The text is already escaped by then, hence fromEncoded().
QUrl FLGWebRequest::fullURL() const
{
    QString text = QString::fromUtf8(URL.toEncoded());
    if (!parameters.isEmpty()) {
        text.append(u'?');
        for (const auto &[key, value] : parameters)
            text.append(FLGWebClient::escapeURLString(key) + u'='
                + FLGWebClient::escapeURLString(value) + u'&');
        text.chop(1);
    }
    return QUrl::fromEncoded(text.toUtf8());
}

// Not const, because a body also needs the matching Content-Type header on the request. Without
// records it returns nothing and leaves the headers alone.
std::optional<QByteArray> FLGWebRequest::formData()
{
    if (!m_formFields || m_formFields->isEmpty())
        return std::nullopt;
    QByteArray body = "MIME-Version: 1.0\r\n";
    for (const QVariant &entry : *m_formFields) {
        const QVariantMap record = entry.toMap();
        const QVariant value = record.value(QStringLiteral("value"));
        const QByteArray field = record.value(QStringLiteral("field")).toString().toUtf8();
        // The type of the value decides the form of the part: text goes without a file name, bytes
        // carry one, and a value of another type adds no part. Field "a" with text "1" becomes a
        // boundary line, a disposition with name="a", the text/plain type, an empty line and "1".
        if (value.typeId() == QMetaType::QString) {
            body += "--" + QByteArray(boundary) + "\r\nContent-Disposition: form-data; name=\""
                + field + "\"\r\n";
            body += "Content-Type: text/plain\r\n\r\n";
            body += value.toString().toUtf8() + "\r\n";
        } else if (value.typeId() == QMetaType::QByteArray) {
            body += "--" + QByteArray(boundary) + "\r\nContent-Disposition: form-data; name=\""
                + field + "\"; filename=\""
                + record.value(QStringLiteral("filename")).toString().toUtf8() + "\"\r\n";
            const QString mimeType = record.value(QStringLiteral("mime-type")).toString();
            if (!mimeType.isEmpty())
                body += "Content-Type: " + mimeType.toUtf8()
                    + "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
            else
                body += "Content-Type: application/octet-stream\r\n\r\n";
            body += value.toByteArray() + "\r\n";
        }
    }
    body += "--" + QByteArray(boundary) + "--\r\n";
    addValueForHTTPHeaderField(
        QStringLiteral("multipart/form-data; boundary=%1").arg(QLatin1String(boundary)),
        QStringLiteral("Content-Type"));
    return body;
}

// FLGWebResponse --------------------------------------------------------------------------

QString FLGWebResponse::valueForHTTPHeaderField(const QString &field) const
{
    // The map's own lookup compares case, so "content-type" would miss a stored "Content-Type";
    // hence the walk over the entries.
    for (auto it = responseHeaders.cbegin(); it != responseHeaders.cend(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

QString FLGWebResponse::description() const
{
    QStringList headers;
    for (auto it = responseHeaders.cbegin(); it != responseHeaders.cend(); ++it)
        headers.append(it.key() + QStringLiteral(": ") + it.value());
    QString bodyText = body.typeId() == QMetaType::QByteArray
        ? QString::fromUtf8(body.toByteArray())
        : body.toString();
    return QStringLiteral("{request: %1, status: %2, body: %3, error: %4, headers: %5}")
        .arg(requestURL.toString())
        .arg(statusCode)
        .arg(body.isValid() ? bodyText : QStringLiteral("(null)"),
            error ? error.localizedDescription() : QStringLiteral("(null)"),
            headers.join(QStringLiteral(", ")));
}

// FLGWebClientTransaction -----------------------------------------------------------------

// One request in flight: lives on the client's thread, from start until its completion ran.
class FLGWebClientTransaction : public QObject
{
public:
    FLGWebClientTransaction(FLGWebRequest request, const FLGWebClient::Limits &limits)
        : m_request(std::move(request))
        , m_limits(limits)
    {
    }

    // Sends the request and wires the reply's signals; the rest runs from those signals and ends
    // in finished(), which passes the response to the handler. A transaction is good for one
    // start.
    void start(QNetworkAccessManager *manager, std::function<void(FLGWebResponse)> handler)
    {
        Q_ASSERT(!m_reply);
        m_handler = std::move(handler);
        const QUrl url = m_request.fullURL();
        // Comes before the header loop below, because formData() adds the Content-Type with the
        // boundary; the other way round the server could not split the parts.
        const std::optional<QByteArray> body = m_request.formData();
        QNetworkRequest request(url);
        request.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Redirects are not followed: a redirect is an unsuccessful answer like any other, so a
        // server that redirects in a loop gets one request per try, and the tries back off.
        request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (auto it = m_request.customHeaders().cbegin(); it != m_request.customHeaders().cend();
             ++it)
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        m_response.requestURL = url;
        m_reply = manager->sendCustomRequest(
            request, m_request.method.toUtf8(), body.value_or(QByteArray()));
        // Makes the reply go with the transaction, so that deleting a transaction also ends its
        // request.
        m_reply->setParent(this);

        // The idle timer restarts with every sign of progress; a server that keeps trickling
        // bytes never lets it run out, so the whole request has a deadline too.
        for (const auto &[timer, interval] : { std::pair { &m_timer, m_limits.idleTimeout },
                 std::pair { &m_deadline, m_limits.totalTimeout } }) {
            timer->setSingleShot(true);
            timer->setInterval(interval);
            connect(timer, &QTimer::timeout, this, [this] {
                // Set before abort(), because finished() reads the flag to tell a time-out from
                // other cancellations.
                m_timedOut = true;
                m_reply->abort();
            });
            // With the default limits, a server that sends a byte every 10 seconds keeps
            // restarting the 15-second timer, yet the 60-second one, which nothing restarts,
            // aborts the request.
            timer->start();
        }
        connect(m_reply, &QNetworkReply::metaDataChanged, this,
            &FLGWebClientTransaction::receivedResponse);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            m_timer.start();
            readBody();
        });
        connect(m_reply, &QNetworkReply::uploadProgress, this, [this] { m_timer.start(); });
        connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
            if (m_request.protectionSpaceHandler && m_request.protectionSpaceHandler(errors))
                m_reply->ignoreSslErrors();
        });
        connect(m_reply, &QNetworkReply::finished, this, &FLGWebClientTransaction::finished);
    }

    // The server asked for credentials: refused, the request fails with -2.
    void refuseAuthentication()
    {
        m_refused = true;
        m_reply->abort();
    }

    QNetworkReply *reply() const { return m_reply; }

private:
    // Takes what arrived; a body past the size limit ends the request.
    void readBody()
    {
        if (m_tooLarge || !m_reply->isOpen())
            return;
        // Asks for one byte more than still fits, which is enough to notice an excess without
        // storing all of it. With a limit of 100 and 90 bytes held it reads up to 11; 101 bytes in
        // total then refuse the body, while exactly 100 pass.
        const QByteArray data
            = m_reply->read(m_limits.maximumResponseSize - m_response.responseData.size() + 1);
        m_response.appendData(data);
        if (m_response.responseData.size() > m_limits.maximumResponseSize)
            refuseBody();
    }

    void refuseBody()
    {
        // The flag goes up before abort() so that finished() skips reading and reports the size
        // error.
        m_tooLarge = true;
        m_response.responseData.clear();
        m_reply->abort();
    }

    // Runs when headers arrive and again from finished(), so it must bear repetition: the header
    // map is cleared before it is filled. Without an HTTP status it changes nothing and statusCode
    // stays 0.
    void receivedResponse()
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // An announced length over the limit ends the request without waiting for the body; when
        // the header is absent or too low, readBody() still counts the bytes.
        if (length.isValid() && length.toLongLong() > m_limits.maximumResponseSize && !m_tooLarge) {
            refuseBody();
            return;
        }
        m_response.statusCode = status.toULongLong();
        m_response.responseHeaders.clear();
        for (const auto &[name, value] : m_reply->rawHeaderPairs())
            m_response.responseHeaders.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        const QString type = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // A substring test, because the header may carry parameters, as in "application/json;
        // charset=utf-8". Other types leave the field empty, and complete() then hands out the raw
        // bytes.
        if (type.contains(QStringLiteral("application/x-plist")))
            m_contentType = QStringLiteral("application/x-plist");
        else if (type.contains(QStringLiteral("application/json")))
            m_contentType = QStringLiteral("application/json");
        else
            m_contentType.clear();
    }

    void finished()
    {
        m_timer.stop();
        m_deadline.stop();
        if (!m_tooLarge) {
            // Picks up headers and bytes that no earlier signal delivered; either call may still
            // refuse the body, so the flag is tested again below.
            receivedResponse();
            readBody();
        }
        // Qt numbers the errors that stand for HTTP statuses above 200, so a 404
        // (ContentNotFoundError, 203) sets no error here and leaves the judgement to the status
        // code. A connection lost in the middle of the body (RemoteHostClosedError, 2) is an error
        // even though a status had arrived.
        const QNetworkReply::NetworkError code = m_reply->error();
        const bool httpAnswered
            = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        // One cause wins, in this order: refusal, size, time-out, transport. The first three end
        // in abort(), so the reply's own code would hide them.
        if (m_refused) {
            m_response.error = vx::Error(QString::fromLatin1(FLGWebClientErrorDomain), -2,
                QStringLiteral("The server asked for authentication."));
        } else if (m_tooLarge) {
            m_response.responseData.clear();
            m_response.error = vx::Error(QString::fromLatin1(FLGURLErrorDomain),
                FLGURLErrorDataLengthExceedsMaximum,
                QStringLiteral("The answer exceeds the maximum allowed size."));
        } else if (m_timedOut
            || (code != QNetworkReply::NoError && !(httpAnswered && code > 200))) {
            // An HTTP status is an answer, not a transport failure.
            m_response.error = transportError(code, m_reply->errorString(), m_timedOut);
        }
        complete();
    }

    // Decodes the body and hands over the response. An empty body and JSON that cannot be parsed
    // both leave the body invalid, and neither sets an error, so callers have to test the body
    // itself.
    void complete()
    {
        if (m_response.responseData.isEmpty()) {
            m_response.body = QVariant();
        } else if (m_contentType == u"application/json") {
            m_response.body = FLGWebClient::decodeJSON(m_response.responseData);
        } else if (m_contentType == u"application/x-plist") {
            vx::Error error;
            m_response.body = vx::PropertyList::read(m_response.responseData, &error);
            // An earlier error, such as a time-out with half a body received, is the real cause
            // and is kept over the parse failure that follows from it.
            if (!m_response.body.isValid() && m_response.error.isNull())
                m_response.error = error;
        } else {
            m_response.body = m_response.responseData;
        }
        auto handler = std::move(m_handler);
        m_handler = nullptr;
        Q_ASSERT(handler);
        handler(m_response);
    }

    FLGWebRequest m_request;
    FLGWebResponse m_response;
    QNetworkReply *m_reply = nullptr;
    QString m_contentType;
    QTimer m_timer;
    QTimer m_deadline;
    FLGWebClient::Limits m_limits;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_refused = false;
    std::function<void(FLGWebResponse)> m_handler;
};

// FLGWebClient ----------------------------------------------------------------------------

QString FLGWebClient::escapeURLString(const QString &text)
{
    // Everything but the unreserved characters is escaped; "%" stays, so existing escapes
    // are not escaped twice.
    static const char digits[] = "0123456789ABCDEF";
    QByteArray escaped;
    // Works on UTF-8 bytes, so "é" becomes "%C3%A9" and a space "%20".
    for (const char c : text.toUtf8()) {
        // A plain char may be signed; without the cast a byte such as 0xC3 would be negative and
        // index outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_'
            || byte == '~' || byte == '%') {
            escaped.append(c);
        } else {
            escaped.append('%');
            escaped.append(digits[byte >> 4]);
            escaped.append(digits[byte & 0xf]);
        }
    }
    return QString::fromLatin1(escaped);
}

QVariant FLGWebClient::decodeJSON(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return document.toVariant();
}

FLGWebClient::FLGWebClient(const QUrl &baseURL)
    : m_url(baseURL)
    , m_queue(std::make_unique<FLGDispatchQueue>(QStringLiteral("com.faultledger.rest-client")))
{
    // A QNetworkAccessManager must be used on the thread it was created on, so it is made on the
    // queue where the requests run.
    m_queue->sync([this] {
        m_manager = new QNetworkAccessManager(m_queue->context());
        QObject::connect(m_manager, &QNetworkAccessManager::authenticationRequired,
            m_queue->context(), [this](QNetworkReply *reply, QAuthenticator *) {
                for (FLGWebClientTransaction *transaction : std::as_const(m_connections))
                    if (transaction->reply() == reply)
                        transaction->refuseAuthentication();
            });
    });
    // JSON decoding is always at hand here.
    addValueForHeader(
        QStringLiteral("application/json, application/x-plist"), QStringLiteral("Accept"));
}

FLGWebClient::~FLGWebClient()
{
    // Transactions go first, since they own the manager's replies; for requests still running the
    // completions are never called. This work needs the queue's thread, so the queue itself is
    // released last.
    m_queue->sync([this] {
        qDeleteAll(m_connections);
        m_connections.clear();
        delete m_manager;
        m_manager = nullptr;
    });
    m_queue.reset();
}

QMap<QString, QString> FLGWebClient::customHeaders() const
{
    QMap<QString, QString> headers;
    m_queue->sync([&] { headers = m_customHeaders; });
    return headers;
}

void FLGWebClient::addValueForHeader(const QString &value, const QString &header)
{
    m_queue->sync([&] { m_customHeaders.insert(header, value); });
}

int FLGWebClient::liveTransactionCount() const
{
    int count = 0;
    m_queue->sync([&] { count = static_cast<int>(m_connections.size()); });
    return count;
}

// Must run on the client's queue. A request that has its own URL keeps it; otherwise the path is
// resolved against the base: with a base path of "/api/", "items" gives "/api/items" and "/items"
// gives "/items".
FLGWebClientTransaction *FLGWebClient::prepare(FLGWebRequest &request)
{
    if (request.URL.isEmpty())
        request.URL = m_url.resolved(QUrl::fromEncoded(request.path.toUtf8()));
    request.addHeaders(m_customHeaders);
    auto *transaction = new FLGWebClientTransaction(request, m_limits);
    m_connections.insert(transaction);
    return transaction;
}

void FLGWebClient::startRequest(FLGWebRequest request, FLGWebCompletion completion)
{
    m_queue->async(
        [this, request = std::move(request), completion = std::move(completion)]() mutable {
            FLGWebClientTransaction *transaction = prepare(request);
            transaction->start(m_manager, [this, transaction, completion](FLGWebResponse response) {
                // Hands the completion to the pool, so that a slow one does not hold up other
                // requests; it may still be running after liveTransactionCount() has dropped to 0.
                QThreadPool::globalInstance()->start([completion, response] {
                    if (completion)
                        completion(response);
                });
                m_connections.remove(transaction);
                // This runs inside the transaction's own finished(), so the object cannot be
                // deleted outright here.
                transaction->deleteLater();
            });
        });
}

void FLGWebClient::syncStartRequest(FLGWebRequest request, const FLGWebCompletion &completion)
{
    // Occupies the queue for the whole request; the nested loop lets the reply and the timers
    // deliver their events meanwhile. The handler may capture locals by reference because this
    // frame outlives the request.
    m_queue->sync([&] {
        FLGWebClientTransaction *transaction = prepare(request);
        QEventLoop loop;
        std::optional<FLGWebResponse> result;
        transaction->start(m_manager, [&](FLGWebResponse response) {
            result = std::move(response);
            loop.quit();
        });
        // A request that has already ended called quit() before the loop ran; that call has no
        // effect on a later exec(), which would then never return.
        if (!result)
            loop.exec();
        if (completion)
            completion(*result);
        m_connections.remove(transaction);
        transaction->deleteLater();
    });
}

FLGWebCompletion FLGWebClient::expecting(quint64 status, FLGWebCompletion completion)
{
    // An empty completion stays empty, so that the null tests in the start methods keep working.
    if (!completion)
        return {};
    return [status, completion](const FLGWebResponse &response) {
        // Transport errors are left as they are. Expecting 201 and getting 200 adds the error -1,
        // "Unexpected status code 200", on a copy because the response is const.
        if (response.error.isNull() && response.statusCode != status) {
            FLGWebResponse changed = response;
            changed.error = vx::Error(QString::fromLatin1(FLGWebClientErrorDomain), -1,
                QStringLiteral("Unexpected status code %1").arg(response.statusCode));
            completion(changed);
            return;
        }
        completion(response);
    };
}

void FLGWebClient::startRequest(
    FLGWebRequest request, quint64 expectedStatus, FLGWebCompletion completion)
{
    startRequest(std::move(request), expecting(expectedStatus, std::move(completion)));
}

void FLGWebClient::syncStartRequest(
    FLGWebRequest request, quint64 expectedStatus, const FLGWebCompletion &completion)
{
    syncStartRequest(std::move(request), expecting(expectedStatus, completion));
}

void FLGWebClient::getURL(const QUrl &url, FLGWebCompletion completion)
{
    // The path only satisfies requestWithMethod(); prepare() uses the URL set on the next line.
    FLGWebRequest request = FLGWebRequest::requestWithMethod(QStringLiteral("GET"), url.path());
    request.URL = url;
    startRequest(std::move(request), std::move(completion));
}

void FLGWebClient::getPath(const QString &path, FLGWebCompletion completion)
{
    getURL(m_url.resolved(QUrl::fromEncoded(path.toUtf8())), std::move(completion));
}

void FLGWebClient::postFormDataToPath(
    const QVariantMap &dictionary, const QString &path, FLGWebCompletion completion)
{
    FLGWebRequest request = FLGWebRequest::requestWithMethod(QStringLiteral("POST"), path);
    request.setFormData(dictionary);
    startRequest(std::move(request), std::move(completion));
}
