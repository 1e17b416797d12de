#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for the reporting-server
// tests. It runs on its own thread, answers each request through a handler the test sets, and
// records every request it received.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QTcpServer;

struct TestHttpRequest {
    QString method;
    QString target; // path and query, as sent
    QMap<QString, QString> headers; // names in lower case
    QByteArray body;

    QString header(const QString &name) const { return headers.value(name.toLower()); }
    QString path() const { return target.section(u'?', 0, 0); }
};

struct TestHttpReply {
    int status = 200;
    QMap<QString, QString> headers;
    QByteArray body;
    bool neverAnswer = false; // keep the connection open without a word
    // Send the headers without a length, then `body` over and over until the client hangs up
    // or `streamLimit` bytes went out (a hostile server; the limit only bounds the test).
    bool stream = false;
    qint64 streamLimit = 256 << 20;
};

// A 200 answer with the value as its JSON body.
TestHttpReply jsonReply(const QVariantMap &value);

// One part of a multipart/form-data body.
struct TestFormPart {
    QString name;
    QString fileName;
    bool hasFileName = false;
    QMap<QString, QString> headers; // names in lower case
    QByteArray data;
};

// Splits a multipart body by the boundary of its Content-Type header.
QList<TestFormPart> parseMultipart(const TestHttpRequest &request);

class TestHttpServer
{
public:
    TestHttpServer();
    ~TestHttpServer();

    QUrl url(const QString &path = QString()) const;
    void setHandler(std::function<TestHttpReply(const TestHttpRequest &)> handler);
    QList<TestHttpRequest> requests() const;
    // Waits (on a condition, not a sleep) until `count` requests arrived or the time is up.
    bool waitForRequests(int count, int milliseconds = 5000) const;
    // Waits up to ten seconds until the condition holds, checking it again whenever a request
    // arrives and at least every 50 ms, and running `between` before each new check (to let
    // the code under test do queued work).
    bool waitUntil(
        const std::function<bool()> &condition, const std::function<void()> &between = {}) const;
    // Bytes of streamed answers sent so far.
    qint64 streamedBytes() const { return m_streamed.load(); }

private:
    friend class TestHttpConnection;
    TestHttpReply answer(const TestHttpRequest &request);

    QThread *m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_arrived;
    QList<TestHttpRequest> m_requests;
    std::function<TestHttpReply(const TestHttpRequest &)> m_handler;
    std::atomic<qint64> m_streamed = 0;
};
