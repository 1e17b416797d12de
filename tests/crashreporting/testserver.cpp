/*
 * Runs a small HTTP server whose answers come from a handler set by the test, and splits recorded
 * multipart bodies. Sockets live on a thread of their own: TestHttpConnection gathers bytes, cuts
 * out complete requests, passes them to answer(), which records the request and runs the handler,
 * and then writes the reply. Tests look on from their own thread, so a mutex guards the request
 * list and the handler, and a condition wakes those who wait for requests.
 */
#include "testserver.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace
{

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// Reads requests from one socket (several when the client keeps it alive).
class TestHttpConnection : public QObject
{
public:
    TestHttpConnection(QTcpSocket *socket, TestHttpServer *server)
        : m_socket(socket)
        , m_server(server)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &TestHttpConnection::read);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    // A readyRead may bring part of a request or several at once, so bytes collect in m_buffer and
    // the loop takes out requests until one is incomplete.
    void read()
    {
        m_buffer += m_socket->readAll();
        for (;;) {
            const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
            TestHttpRequest request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = QString::fromLatin1(first.value(0));
            request.target = QString::fromLatin1(first.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(
                        QString::fromLatin1(lines[i].left(colon)).trimmed().toLower(),
                        QString::fromUtf8(lines[i].mid(colon + 1)).trimmed());
            }
            const qsizetype length = request.header(QStringLiteral("Content-Length")).toLongLong();
            // The buffer is left whole, so the headers are parsed again when more arrives. With
            // headerEnd 50 and a length of 10, 64 bytes are needed; a missing Content-Length
            // counts as 0.
            if (m_buffer.size() < headerEnd + 4 + length)
                return;
            request.body = m_buffer.mid(headerEnd + 4, length);
            m_buffer.remove(0, headerEnd + 4 + length);

            // The handler runs here, on the one thread that serves the sockets, so a slow handler
            // holds up the other connections.
            const TestHttpReply reply = m_server->answer(request);
            if (reply.neverAnswer)
                continue;
            if (reply.stream) {
                startStream(reply);
                return;
            }
            QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                + reasonPhrase(reply.status) + "\r\n";
            for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
                response += it.key().toUtf8() + ": " + it.value().toUtf8() + "\r\n";
            response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n"
                + reply.body;
            m_socket->write(response);
        }
    }

    void startStream(const TestHttpReply &reply)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
            + reasonPhrase(reply.status) + "\r\n";
        for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
            head += it.key().toUtf8() + ": " + it.value().toUtf8() + "\r\n";
        m_socket->write(head + "Connection: close\r\n\r\n");
        m_chunk = reply.body.isEmpty() ? QByteArray(64 << 10, 'x') : reply.body;
        m_streamLeft = reply.streamLimit;
        // More goes out whenever the last piece has left.
        connect(m_socket, &QTcpSocket::bytesWritten, this, &TestHttpConnection::streamMore);
        streamMore();
    }

    void streamMore()
    {
        // The limit is checked before a chunk, not within it: a limit of 100000 with the
        // 65536-byte default chunk sends 131072 bytes.
        if (m_streamLeft <= 0 || m_socket->state() != QAbstractSocket::ConnectedState) {
            m_socket->disconnectFromHost();
            return;
        }
        // bytesWritten may report part of a chunk, so signals can outnumber chunks; stopping above
        // 1 MiB keeps the queue from growing while the client reads slowly. The next signal
        // resumes.
        if (m_socket->bytesToWrite() > (1 << 20))
            return;
        m_socket->write(m_chunk);
        m_streamLeft -= m_chunk.size();
        m_server->m_streamed += m_chunk.size();
    }

    QTcpSocket *m_socket;
    TestHttpServer *m_server;
    QByteArray m_buffer;
    QByteArray m_chunk;
    qint64 m_streamLeft = 0;
};

TestHttpServer::TestHttpServer()
    : m_thread(new QThread)
{
    m_thread->start();
    QObject *context = new QObject;
    context->moveToThread(m_thread);
    // A QTcpServer belongs to the thread that creates it, hence the detour through context.
    // Blocking means m_port is set before the constructor returns, so url() can read it without a
    // lock.
    QMetaObject::invokeMethod(
        context,
        [this, context] {
            m_server = new QTcpServer;
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
            QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
                while (QTcpSocket *socket = m_server->nextPendingConnection())
                    (new TestHttpConnection(socket, this))->setParent(m_server);
            });
            delete context;
        },
        Qt::BlockingQueuedConnection);
}

// The server and its connections have to be deleted on their own thread while its event loop still
// runs; then the thread is ended and joined. Calling this from a handler would deadlock, as the
// thread would wait for itself.
TestHttpServer::~TestHttpServer()
{
    QMetaObject::invokeMethod(
        m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

void TestHttpServer::setHandler(std::function<TestHttpReply(const TestHttpRequest &)> handler)
{
    QMutexLocker locker(&m_mutex);
    m_handler = std::move(handler);
}

QList<TestHttpRequest> TestHttpServer::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

bool TestHttpServer::waitForRequests(int count, int milliseconds) const
{
    QMutexLocker locker(&m_mutex);
    QDeadlineTimer deadline(milliseconds);
    // The wait gives up the mutex, so answer() can add requests meanwhile. The count covers the
    // server's whole life, not just the time since this call.
    while (m_requests.size() < count)
        if (!m_arrived.wait(&m_mutex, deadline))
            return m_requests.size() >= count;
    return true;
}

TestHttpReply jsonReply(const QVariantMap &value)
{
    TestHttpReply reply;
    reply.headers["Content-Type"] = "application/json";
    reply.body = QJsonDocument::fromVariant(value).toJson();
    return reply;
}

bool TestHttpServer::waitUntil(
    const std::function<bool()> &condition, const std::function<void()> &between) const
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Asks for one request more than there are now, so a new one ends the wait early. The
        // mutex is free again when condition and between run, so both may call requests().
        waitForRequests(int(requests().size()) + 1, 50);
        if (between)
            between();
    }
    return true;
}

TestHttpReply TestHttpServer::answer(const TestHttpRequest &request)
{
    std::function<TestHttpReply(const TestHttpRequest &)> handler;
    {
        // The lock ends before the handler runs, so a handler may call requests() or setHandler().
        // As the request is recorded first, a waiting test can wake before the reply is written.
        QMutexLocker locker(&m_mutex);
        m_requests.append(request);
        m_arrived.wakeAll();
        handler = m_handler;
    }
    return handler ? handler(request) : TestHttpReply {};
}

QList<TestFormPart> parseMultipart(const TestHttpRequest &request)
{
    const QString type = request.header(QStringLiteral("Content-Type"));
    const QByteArray boundary = "--" + type.section(QStringLiteral("boundary="), 1).toUtf8();
    QList<TestFormPart> parts;
    if (boundary.size() <= 2)
        return parts;
    qsizetype position = request.body.indexOf(boundary);
    while (position >= 0) {
        const qsizetype start = position + boundary.size();
        if (request.body.mid(start, 2) == "--")
            break;
        const qsizetype next = request.body.indexOf(boundary, start);
        if (next < 0)
            break;
        // With start 10 and next 50, the part is the 36 bytes from 12 to 47; the line breaks at 10
        // and 48 are dropped.
        const QByteArray chunk = request.body.mid(start + 2, next - start - 2 - 2); // CRLFs around
        const qsizetype headerEnd = chunk.indexOf("\r\n\r\n");
        TestFormPart part;
        for (const QByteArray &line : chunk.left(headerEnd).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                part.headers.insert(QString::fromLatin1(line.left(colon)).trimmed().toLower(),
                    QString::fromUtf8(line.mid(colon + 1)).trimmed());
        }
        const QString disposition = part.headers.value(QStringLiteral("content-disposition"));
        // For name="a"; filename="b" the text after the first name=" starts with a, and the cut at
        // the next quote leaves just that. This relies on name coming before filename.
        part.name = disposition.section(QStringLiteral("name=\""), 1).section(u'"', 0, 0);
        part.hasFileName = disposition.contains(QStringLiteral("filename=\""));
        part.fileName = disposition.section(QStringLiteral("filename=\""), 1).section(u'"', 0, 0);
        part.data = chunk.mid(headerEnd + 4);
        parts.append(part);
        position = next;
    }
    return parts;
}
