#include "clients/hotkeys/urldownloader.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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
    default:
        return -1;
    }
}

} // namespace

URLDownloader::URLDownloader(QObject *parent) : QObject(parent) { }

URLDownloader::~URLDownloader()
{
    if (m_reply)
        m_reply->abort();
}

void URLDownloader::start()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    request.setTransferTimeout(m_timeoutMs);
    m_receivedData.clear();
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { m_receivedData.clear(); });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_reply)
            m_receivedData += m_reply->readAll();
    });
    connect(m_reply, &QNetworkReply::finished, this, &URLDownloader::finished);
}

void URLDownloader::finished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->isOpen())
        m_receivedData += reply->readAll();
    // An answer with a status is a success whatever the status; only a missing answer fails.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (reply->error() == QNetworkReply::NoError || (answered && reply->error() > QNetworkReply::UnknownProxyError)) {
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
    return value.metaType().id() == QMetaType::QVariantMap ? value : QVariant();
}

QVariant URLDownloader::arrayWithData(const QByteArray &data)
{
    const QVariant value = propertyListWithData(data);
    return value.metaType().id() == QMetaType::QVariantList ? value : QVariant();
}
