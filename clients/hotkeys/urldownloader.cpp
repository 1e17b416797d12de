/*
 * Fetches one URL into memory under a size limit and reports the outcome to a delegate. start()
 * issues the request, received() gathers the bytes as they arrive, and finished() picks success or
 * failure. m_reply marks the running transfer: it is cleared before the delegate is called, and
 * the handlers do nothing once it is null. The remaining functions parse downloaded bytes as a
 * property list and hand back only the expected kind of value.
 */
#include "clients/hotkeys/urldownloader.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

using namespace vx;

namespace
{

constexpr const char *URLErrorDomain = "NSURLErrorDomain";

// The platform's codes for the failures a connection reports.
qint64 urlErrorCode(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts the reply
        return -1001;
    case QNetworkReply::HostNotFoundError:
        return -1003;
    case QNetworkReply::ConnectionRefusedError:
        return -1004;
    case QNetworkReply::RemoteHostClosedError:
        return -1005;
    case QNetworkReply::SslHandshakeFailedError:
        return -1200;
    case QNetworkReply::ProtocolUnknownError:
        return -1002;
    case QNetworkReply::TooManyRedirectsError:
        return -1007;
    default:
        return -1;
    }
}

} // namespace

URLDownloader::URLDownloader(QObject *parent)
    : QObject(parent)
{
}

URLDownloader::~URLDownloader()
{
    // Aborting makes the reply finish at once; the delegate, maybe being destroyed itself,
    // must not hear of that.
    cancel();
}

void URLDownloader::start()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_url);
    request.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    request.setTransferTimeout(m_timeoutMs);
    request.setMaximumRedirectsAllowed(MaximumRedirects);
    m_receivedData.clear();
    m_reply = m_network->get(request);
    // Qt keeps no more than this in its own buffer either, so memory stays within the limit.
    m_reply->setReadBufferSize(std::min<qint64>(m_maximumSize + 1, 1024 * 1024));
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        m_receivedData.clear();
        // A server that says in advance that its answer is too large is not read at all.
        const QVariant length
            = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        // Without a Content-Length header this check is passed over, and received() enforces the
        // limit on the bytes that really arrive.
        if (length.isValid() && length.toLongLong() > m_maximumSize)
            failTooLarge();
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &URLDownloader::received);
    connect(m_reply, &QNetworkReply::finished, this, &URLDownloader::finished);
}

void URLDownloader::cancel()
{
    if (QNetworkReply *reply = m_reply) {
        // Cleared and disconnected before abort(), which emits finished() at once; otherwise the
        // delegate would hear of a cancelled transfer. Deletion is deferred because this can run
        // inside one of the reply's own signals.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_receivedData.clear();
}

void URLDownloader::received()
{
    if (!m_reply)
        return;
    // Asks for at most one byte beyond the limit, enough to tell "full" from "too large". With a
    // limit of 1000 and 990 bytes held, it reads up to 11: a total of 1000 is accepted, 1001
    // fails.
    m_receivedData += m_reply->read(m_maximumSize + 1 - m_receivedData.size());
    if (m_receivedData.size() > m_maximumSize)
        failTooLarge();
}

void URLDownloader::failTooLarge()
{
    // Cancelling comes first, so m_reply is already null when the delegate hears of the failure,
    // and finished() can see that it was reported.
    cancel();
    if (m_delegate)
        m_delegate->didFailWithError(Error(QString::fromLatin1(URLErrorDomain), -1103,
            QVariantMap { { LocalizedDescriptionKey,
                              QStringLiteral("The answer of %1 is larger than %2 bytes.")
                                  .arg(m_url.toDisplayString(), QString::number(m_maximumSize)) },
                { QStringLiteral("NSErrorFailingURLStringKey"), m_url.toString() } }));
}

void URLDownloader::finished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // The reply is only scheduled for deletion, so its error and attributes can still be read
    // below.
    reply->deleteLater();
    // Bytes may still wait in the reply when it finishes, so they are collected before the outcome
    // is decided. An aborted reply is closed and has nothing to read.
    if (reply->isOpen()) {
        received();
        if (!m_reply)
            return; // too large
    }
    m_reply = nullptr;
    // An answer with a status is a success whatever the status; only a missing answer fails.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Relies on the order of Qt's error codes: those up to UnknownProxyError (199) are network and
    // proxy failures, those above concern the content, protocol or server. A 404
    // (ContentNotFoundError, 203) therefore succeeds with its body, while a connection lost after
    // a 200 status (RemoteHostClosedError, 2) still fails.
    if (reply->error() == QNetworkReply::NoError
        || (answered && reply->error() > QNetworkReply::UnknownProxyError)) {
        // The delegate is given a separate QByteArray, so calling start() or cancel() from inside
        // it, which clears m_receivedData, leaves those bytes intact.
        if (m_delegate)
            m_delegate->didSucceedWithData(QByteArray(m_receivedData));
        return;
    }
    if (m_delegate) {
        Error error(QString::fromLatin1(URLErrorDomain), urlErrorCode(reply->error()),
            QVariantMap { { LocalizedDescriptionKey, reply->errorString() },
                { QStringLiteral("NSErrorFailingURLStringKey"), m_url.toString() } });
        m_delegate->didFailWithError(error);
    }
}

QVariant URLDownloader::propertyListWithData(const QByteArray &data)
{
    Error error;
    const QVariant value = PropertyList::read(data, &error);
    if (value.isNull())
        log("propertylist data error: %@", error.localizedDescription());
    return value;
}

QVariant URLDownloader::dictionaryWithData(const QByteArray &data)
{
    const QVariant value = propertyListWithData(data);
    // Data that parses but is not a dictionary gives an invalid QVariant without a log line; only
    // a null parse result is logged.
    return value.metaType().id() == QMetaType::QVariantMap ? value : QVariant();
}

QVariant URLDownloader::arrayWithData(const QByteArray &data)
{
    const QVariant value = propertyListWithData(data);
    return value.metaType().id() == QMetaType::QVariantList ? value : QVariant();
}
