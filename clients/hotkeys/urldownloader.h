#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

class QNetworkAccessManager;
class QNetworkReply;

// Told how a download ended.
class URLDownloaderDelegate
{
public:
    virtual ~URLDownloaderDelegate() = default;
    virtual void didSucceedWithData(const QByteArray &data) = 0;
    virtual void didFailWithError(const vx::Error &error) = 0;
};

// One download of an address into memory, in the background of the event loop. Any answer of
// the server counts as success, with its body; no answer within the time-out (60 seconds
// without data) or a failed connection reaches the delegate as an error of the domain
// "NSURLErrorDomain". An answer larger than the size limit is cut off and fails (code -1103),
// and so does a chain of more than MaximumRedirects redirections. The caller keeps the
// downloader until the delegate has been told; cancel() ends a download without telling it.
class URLDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 60000;
    static constexpr qint64 DefaultMaximumSize = 2 * 1024 * 1024;
    static constexpr int MaximumRedirects = 5;

    explicit URLDownloader(QObject *parent = nullptr);
    ~URLDownloader() override;

    QUrl url() const { return m_url; }
    void setURL(const QUrl &url) { m_url = url; }
    // Not owned.
    void setDelegate(URLDownloaderDelegate *delegate) { m_delegate = delegate; }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    void setMaximumSize(qint64 bytes) { m_maximumSize = bytes; }
    qint64 maximumSize() const { return m_maximumSize; }

    void start();
    // Stops the download; the delegate hears nothing more.
    void cancel();

    // The data as a property list of any format; null, logged as "propertylist data error:
    // ...", when it is none.
    static QVariant propertyListWithData(const QByteArray &data);
    // The same, only when it is a dictionary, or an array.
    static QVariant dictionaryWithData(const QByteArray &data);
    static QVariant arrayWithData(const QByteArray &data);

private:
    void finished();
    void received();
    void failTooLarge();

    QUrl m_url;
    URLDownloaderDelegate *m_delegate = nullptr;
    int m_timeoutMs = DefaultTimeoutMs;
    qint64 m_maximumSize = DefaultMaximumSize;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_receivedData;
};
