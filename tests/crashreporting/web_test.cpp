/*
 * Checks how web requests are built, sent and answered, with a scripted HTTP server as the other
 * side. Some tests look only at form bodies, fields and escaped URLs, without any traffic. Where
 * certain replies are needed, a handler picks them by path, and the test then reads the response
 * and often the requests the server recorded. Several tests go through send(), which turns the
 * asynchronous start into a blocking call. Time-outs and limits changed on a client hold for its
 * later requests, so the order of steps within a test matters.
 */
#include "crashreporting/flgweb.h"

#include "testserver.h"

#include "platform/core/propertylist.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTcpServer>

#include <memory>
#include <optional>

namespace
{

// Starts a request and waits for its completion (which runs on another thread). A completion
// that comes after the wait has given up finds its state still there.
FLGWebResponse send(
    FLGWebClient &client, FLGWebRequest request, std::optional<quint64> expected = std::nullopt)
{
    // The semaphore also orders the two threads: the result is written before release() and read
    // after a successful acquire, so it needs no lock.
    struct Completion {
        QSemaphore done;
        FLGWebResponse result;
    };
    const auto state = std::make_shared<Completion>();
    const auto completion = [state](const FLGWebResponse &response) {
        state->result = response;
        state->done.release();
    };
    // The overloads differ in what a status means: without an expected one a 404 comes back as a
    // plain answer, with one a mismatch becomes an error.
    if (expected)
        client.startRequest(std::move(request), *expected, completion);
    else
        client.startRequest(std::move(request), completion);
    // Seconds on a quiet machine; a busy one may take many times that.
    EXPECT_TRUE(state->done.tryAcquire(1, 60000));
    // Reached after a time-out too: the expectation above only records the failure, as the fatal
    // ASSERT form cannot be used in a function that returns a value.
    return state->result;
}

TEST(FLGWebRequest, MultipartBody)
{
    FLGWebRequest request = FLGWebRequest::requestWithMethod("POST", "/upload");
    EXPECT_FALSE(request.formData());
    EXPECT_FALSE(request.customHeaders().contains("Content-Type"));

    request.addValueForFormField("v1", "text");
    // The length is given because the data starts with a zero byte, at which QByteArray would
    // otherwise stop. The literal is split after \x01 since a hex escape takes in every hex digit
    // that follows, and the b of "bin" is one.
    request.addDataForFormField(QByteArray("\x00\x01"
                                           "bin",
                                    5),
        "image/png", "icon.png", "typed");
    // A null MIME type falls back to application/octet-stream, and this part gets no
    // Content-Transfer-Encoding line, unlike the typed one.
    request.addDataForFormField("raw", QString(), "raw.bin", "untyped");
    // A record whose value is the number 12 yields no part and no error: the expected bytes go
    // from the untyped part straight to the closing boundary.
    request.addFormRecord({ { "field", "skipped" }, { "value", 12 } });
    const std::optional<QByteArray> body = request.formData();
    ASSERT_TRUE(body);
    // Parts stand in the order they were added. The expected bytes are joined from three pieces
    // because the middle one holds the zero byte and needs its length given.
    EXPECT_EQ(*body,
        QByteArray(
            "MIME-Version: 1.0\r\n"
            "--AaB03x\r\nContent-Disposition: form-data; name=\"text\"\r\n"
            "Content-Type: text/plain\r\n\r\nv1\r\n"
            "--AaB03x\r\nContent-Disposition: form-data; name=\"typed\"; filename=\"icon.png\"\r\n"
            "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n")
            + QByteArray("\x00\x01"
                         "bin",
                5)
            + "\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"untyped\"; "
              "filename=\"raw.bin\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\nraw\r\n--AaB03x--\r\n");
    // The header names the boundary without the two dashes that the body puts in front of it; a
    // receiver needs the two to agree to find the parts.
    EXPECT_EQ(
        request.customHeaders().value("Content-Type"), "multipart/form-data; boundary=AaB03x");
}

TEST(FLGWebRequest, FormFieldsFromDictionaries)
{
    FLGWebRequest request("PUT");
    // The key goes in brackets behind the prefix: "app[build][libraries]" and "core" give
    // "app[build][libraries][core]". Without a prefix only the bracketed key is left, "[plain]".
    request.addValueForFormFromDict({ { "core", "1.2" } }, "app[build][libraries]");
    request.addValueForFormFromDict({ { "plain", "x" } });
    // Adds to the fields already there instead of replacing them, and takes the key as it is,
    // without brackets; hence three fields, the last one named "key".
    request.setFormData({ { "key", "value" } });
    const QVariantList fields = *request.formFields();
    // Fatal, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0].toMap().value("field").toString(), "app[build][libraries][core]");
    EXPECT_EQ(fields[1].toMap().value("field").toString(), "[plain]");
    EXPECT_EQ(fields[2].toMap().value("field").toString(), "key");
    EXPECT_EQ(fields[2].toMap().value("mime-type").toString(), "text/plain");
}

TEST(FLGWebClient, QueryEscaping)
{
    // A percent sign passes through, so text that is already escaped is not escaped twice ("x%20y"
    // stays), and a bare "100%" stays as well. Characters outside ASCII are escaped byte by byte
    // in their UTF-8 form, so "é" gives two escapes.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        { "a b", "a%20b" },
        { "a&b=c", "a%26b%3Dc" },
        { "100%", "100%" },
        { "x%20y", "x%20y" },
        { "é", "%C3%A9" },
        { "!*'\"();:@+$,/?#[]", "%21%2A%27%22%28%29%3B%3A%40%2B%24%2C%2F%3F%23%5B%5D" },
        { "plain-text_1.2~", "plain-text_1.2~" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FLGWebClient::escapeURLString(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.in;

    FLGWebRequest request = FLGWebRequest::requestWithMethod("GET", "/x");
    request.URL = QUrl("http://127.0.0.1/x");
    EXPECT_EQ(request.fullURL().toString(QUrl::FullyEncoded), "http://127.0.0.1/x");
    // Values are escaped before they are joined, so the ampersand in "x&y" becomes %26 and cannot
    // be read as a separator. The pairs keep the order given, "q" before "and", not the sorted
    // one.
    request.parameters = { { "q", "a b" }, { "and", "x&y" } };
    EXPECT_EQ(
        request.fullURL().toString(QUrl::FullyEncoded), "http://127.0.0.1/x?q=a%20b&and=x%26y");
}

TEST(FLGWebClient, SendsHeadersAndDecodesAnswers)
{
    TestHttpServer server;
    // The path alone picks the reply; path() leaves out the query, so "/json?q=..." still matches
    // "/json". The Content-Type set here is what the client goes by when it decodes the body.
    server.setHandler([](const TestHttpRequest &request) {
        TestHttpReply reply;
        if (request.path() == "/json") {
            reply.headers["Content-Type"] = "application/json; charset=utf-8";
            reply.body = R"({"a":[1,2],"b":"c"})";
        } else if (request.path() == "/plist") {
            reply.headers["Content-Type"] = "application/x-plist";
            reply.body = vx::PropertyList::write(QVariantMap { { "settings_version", 2 } });
        } else if (request.path() == "/badjson") {
            reply.headers["Content-Type"] = "application/json";
            reply.body = "{nope";
        } else if (request.path() == "/badplist") {
            reply.headers["Content-Type"] = "application/x-plist";
            reply.body = "<plist><dict><key>";
        } else if (request.path() == "/empty") {
            reply.status = 204;
        } else {
            reply.headers["Content-Type"] = "text/plain";
            reply.body = "raw bytes";
        }
        return reply;
    });
    FLGWebClient client(server.url());
    // Headers set on the client go out with its requests, but a header of the same name on the
    // request wins: X-Both arrives as "request", X-Client as set here.
    client.addValueForHeader("client", "X-Both");
    client.addValueForHeader("client only", "X-Client");

    FLGWebRequest request = FLGWebRequest::requestWithMethod("GET", "/json");
    request.addValueForHTTPHeaderField("request", "X-Both");
    request.parameters = { { "q", "a b&c" } };
    FLGWebResponse response = send(client, request);
    EXPECT_TRUE(response.wasSuccessful());
    EXPECT_EQ(response.statusCode, 200u);
    EXPECT_EQ(response.body.toMap().value("b").toString(), "c");
    EXPECT_EQ(response.body.toMap().value("a").toList().size(), 2);
    // value(0) gives a default request if none arrived, so the checks below fail instead of
    // reading out of range.
    const TestHttpRequest received = server.requests().value(0);
    EXPECT_EQ(received.target, "/json?q=a%20b%26c");
    EXPECT_EQ(received.header("X-Both"), "request");
    EXPECT_EQ(received.header("X-Client"), "client only");
    EXPECT_EQ(received.header("Accept"), "application/json, application/x-plist");
    EXPECT_TRUE(received.header("Content-Type").isEmpty());
    // Read right after the completion has run, so the client has to drop a transaction before it
    // calls back, not afterwards.
    EXPECT_EQ(client.liveTransactionCount(), 0);

    response = send(client, FLGWebRequest::requestWithMethod("GET", "/plist"));
    EXPECT_EQ(response.body.toMap().value("settings_version").toInt(), 2);

    response = send(client, FLGWebRequest::requestWithMethod("GET", "/raw"));
    // A content type without a decoder leaves the body as the bytes received.
    EXPECT_EQ(response.body.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(response.body.toByteArray(), "raw bytes");

    response = send(client, FLGWebRequest::requestWithMethod("GET", "/empty"));
    EXPECT_TRUE(response.wasSuccessful());
    // A 204 counts as success, and its missing content shows as an invalid variant, not as empty
    // bytes.
    EXPECT_FALSE(response.body.isValid());

    // Undecodable JSON: no body, no error. Undecodable property list: an error.
    response = send(client, FLGWebRequest::requestWithMethod("GET", "/badjson"));
    EXPECT_FALSE(response.body.isValid());
    EXPECT_TRUE(response.error.isNull());
    response = send(client, FLGWebRequest::requestWithMethod("GET", "/badplist"));
    EXPECT_FALSE(response.error.isNull());
    // The status is the reply's default, the same 200 that "/json" got; the error alone makes this
    // response unsuccessful.
    EXPECT_FALSE(response.wasSuccessful());
}

TEST(FLGWebClient, StatusCodesAndFailures)
{
    TestHttpServer server;
    server.setHandler([](const TestHttpRequest &request) {
        TestHttpReply reply;
        if (request.path() == "/missing")
            reply.status = 404;
        else if (request.path() == "/login") {
            reply.status = 401;
            reply.headers["WWW-Authenticate"] = "Basic realm=\"x\"";
        } else if (request.path() == "/silent")
            reply.neverAnswer = true;
        return reply;
    });
    FLGWebClient client(server.url());

    // A status outside 200-299 is an answer, not an error, unless a status was expected.
    FLGWebResponse response = send(client, FLGWebRequest::requestWithMethod("GET", "/missing"));
    EXPECT_EQ(response.statusCode, 404u);
    EXPECT_TRUE(response.error.isNull());
    EXPECT_FALSE(response.wasSuccessful());
    response = send(client, FLGWebRequest::requestWithMethod("GET", "/missing"), 200);
    // The actual userInfo is put into the expected error, so that the comparison comes down to the
    // domain and the code.
    EXPECT_EQ(response.error, vx::Error(FLGWebClientErrorDomain, -1, response.error.userInfo));
    response = send(client, FLGWebRequest::requestWithMethod("GET", "/ok"), 200);
    EXPECT_TRUE(response.error.isNull());

    // A 401 with a challenge is an error of its own, -2, even though no status was expected here.
    response = send(client, FLGWebRequest::requestWithMethod("GET", "/login"));
    EXPECT_EQ(response.error.domain, FLGWebClientErrorDomain);
    EXPECT_EQ(response.error.code, -2);

    // In milliseconds, and well below the 60 seconds send() waits, or that wait would give up
    // first. Set only now, so that the short limit does not apply to the requests above.
    client.setTimeoutInterval(300);
    response = send(client, FLGWebRequest::requestWithMethod("GET", "/silent"));
    EXPECT_EQ(response.error.domain, FLGURLErrorDomain);
    EXPECT_EQ(response.error.code, FLGURLErrorTimedOut);

    // A transport failure passes through, also where a status was expected.
    QTcpServer closed;
    // Port 0 lets the system choose a free port. The listener is closed again, so that connecting
    // to that port fails.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Has to be read before close(), after which serverPort() returns 0.
    const quint16 port = closed.serverPort();
    closed.close();
    FLGWebClient nowhere(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    response = send(nowhere, FLGWebRequest::requestWithMethod("GET", "/"), 200);
    EXPECT_EQ(response.error.domain, FLGURLErrorDomain);
    EXPECT_EQ(response.error.code, -1004);
}

TEST(FLGWebClient, SynchronousRequestCompletesBeforeReturning)
{
    TestHttpServer server;
    // The base ends in a slash and the request path has none in front: "/base/" and "form" join as
    // "/base/form".
    FLGWebClient client(server.url("/base/"));
    bool called = false;
    FLGWebRequest request = FLGWebRequest::requestWithMethod("POST", "form");
    // The value comes first and the field name second, so the part that arrives is named "a" and
    // holds "1".
    request.addValueForFormField("1", "a");
    // Capturing the locals by reference is enough here, without the shared state send() needs,
    // because the callback has run before the call returns.
    client.syncStartRequest(request, [&](const FLGWebResponse &response) {
        called = true;
        EXPECT_TRUE(response.wasSuccessful());
    });
    EXPECT_TRUE(called);
    const TestHttpRequest received = server.requests().value(0);
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path(), "/base/form");
    EXPECT_EQ(received.header("Content-Type"), "multipart/form-data; boundary=AaB03x");
    const QList<TestFormPart> parts = parseMultipart(received);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].name, "a");
    EXPECT_EQ(parts[0].data, "1");
}

TEST(FLGWebClient, HostileAnswersAreRefusedWithinLimits)
{
    TestHttpServer server;
    server.setHandler([&server](const TestHttpRequest &request) {
        TestHttpReply reply;
        if (request.path() == "/stream") {
            reply.stream = true;
        } else if (request.path() == "/trickle") {
            reply.stream = true;
            reply.body = "x";
        } else if (request.path() == "/exact") {
            // Exactly the limit, 1048576 bytes, while "/large" is one byte more: together they pin
            // the limit as inclusive.
            reply.body = QByteArray(1 << 20, 'a');
        } else if (request.path() == "/large") {
            reply.body = QByteArray((1 << 20) + 1, 'a');
        } else if (request.path() == "/loop") {
            reply.status = 302;
            // Points back at itself, so a client that followed redirects would show up as repeated
            // "/loop" requests in the count below.
            reply.headers["Location"] = server.url("/loop").toString();
        }
        return reply;
    });
    FLGWebClient client(server.url());
    EXPECT_EQ(client.limits().maximumResponseSize, 1 << 20);

    FLGWebResponse response = send(client, FLGWebRequest::requestWithMethod("GET", "/exact"));
    EXPECT_TRUE(response.wasSuccessful());
    EXPECT_EQ(response.responseData.size(), 1 << 20);

    for (const char *path : { "/large", "/stream" }) {
        SCOPED_TRACE(path);
        response = send(client, FLGWebRequest::requestWithMethod("GET", path));
        EXPECT_EQ(response.error.domain, FLGURLErrorDomain);
        EXPECT_EQ(response.error.code, FLGURLErrorDataLengthExceedsMaximum);
        // What had arrived before the refusal is dropped, so a caller never gets a truncated body
        // to work on.
        EXPECT_TRUE(response.responseData.isEmpty());
        EXPECT_FALSE(response.wasSuccessful());
    }
    // The endless answer was cut off, not read to the end the test server gives it (256 MB):
    // how much went out before the client hung up depends on the socket buffers and on how
    // busy the machine is.
    EXPECT_LT(server.streamedBytes(), qint64(128) << 20);

    // A redirect is the answer: a server that redirects in a loop gets one request.
    response = send(client, FLGWebRequest::requestWithMethod("POST", "/loop"));
    EXPECT_EQ(response.statusCode, 302u);
    EXPECT_FALSE(response.wasSuccessful());
    int hops = 0;
    for (const TestHttpRequest &request : server.requests())
        hops += request.path() == "/loop";
    EXPECT_EQ(hops, 1);

    // A server that keeps the answer coming, a byte at a time, runs out of time.
    FLGWebClient::Limits limits = client.limits();
    // The copy keeps the other limits. A limit on silence alone would not end this answer, since
    // bytes keep arriving; only one on the whole duration does.
    limits.totalTimeout = 300;
    client.setLimits(limits);
    response = send(client, FLGWebRequest::requestWithMethod("GET", "/trickle"));
    EXPECT_EQ(response.error.code, FLGURLErrorTimedOut);
}

// A binary property list whose objects point back at themselves (`cycle`) or each hold two
// references to the next one, `depth` deep (2^depth objects once expanded).
QByteArray hostilePropertyList(bool cycle, int depth)
{
    QByteArray bytes = "bplist00";
    QList<int> offsets;
    const int count = cycle ? 1 : depth + 1;
    for (int i = 0; i < count; ++i) {
        offsets.append(int(bytes.size()));
        if (cycle) {
            // An array of one element, whose reference 0 is the array itself.
            bytes += char(0xA1);
            bytes += char(0);
        } else if (i < depth) {
            // An array of two, both references to the next object: object 0 holds object 1 twice,
            // and at depth 48 object 47 holds the integer, object 48, twice.
            bytes += char(0xA2);
            bytes += char(i + 1);
            bytes += char(i + 1);
        } else {
            bytes += char(0x10); // the integer 0
            bytes += char(0);
        }
    }
    // The offset table follows the objects. Offsets are stored in one byte, so objects must start
    // below 256: at depth 48 the last one starts at 8 + 48 * 3 = 152 and the table at 154.
    const int table = int(bytes.size());
    for (int offset : offsets)
        bytes += char(offset);
    QByteArray trailer(6, 0);
    trailer += char(1); // offset size
    trailer += char(1); // reference size
    // Eight bytes, most significant first, filled from the end: 49 becomes seven zero bytes and
    // 0x31.
    const auto big = [](quint64 value) {
        QByteArray out(8, 0);
        for (int i = 7; i >= 0; --i, value >>= 8)
            out[i] = char(value & 0xff);
        return out;
    };
    // The trailer ends with the object count, the index of the top object (0, the outermost array)
    // and the table's position; a reader starts from here, so the layout is fixed at 32 bytes.
    return bytes + trailer + big(quint64(count)) + big(0) + big(quint64(table));
}

struct PlistOutcome {
    QSemaphore done;
    FLGWebResponse response;
};

// Kept alive past a time-out, so that a late answer cannot write into a finished test.
std::shared_ptr<PlistOutcome> fetchHostilePropertyList(const char *path)
{
    // Static like the client below, so that a request still being worked on after the wait has
    // given up finds both alive. The client is declared second and therefore destroyed first.
    static TestHttpServer server;
    server.setHandler([](const TestHttpRequest &request) {
        TestHttpReply reply;
        reply.headers["Content-Type"] = "application/x-plist";
        // The handler goes by the path it is sent: "/cycle" gets the cycle, and any other path the
        // 48 levels of shared references.
        reply.body = hostilePropertyList(request.path() == "/cycle", 48);
        return reply;
    });
    static FLGWebClient client(server.url());
    auto outcome = std::make_shared<PlistOutcome>();
    client.startRequest(
        FLGWebRequest::requestWithMethod("GET", path), [outcome](const FLGWebResponse &response) {
            outcome->response = response;
            outcome->done.release();
        });
    EXPECT_TRUE(outcome->done.tryAcquire(1, 60000));
    return outcome;
}

TEST(FLGWebClient, PropertyListAnswersWithReferenceCyclesAreRefused)
{
    const auto outcome = fetchHostilePropertyList("/cycle");
    EXPECT_FALSE(outcome->response.error.isNull());
    EXPECT_FALSE(outcome->response.body.isValid());
}

// Answers whose objects share their references 2^48 times over would decode as a small tree of
// shared values that whatever walks them whole (writing the settings cache) never finishes: the
// reader's bound on the values it expands refuses them.
TEST(FLGWebClient, PropertyListAnswersThatExpandWithoutEndAreRefused)
{
    // The whole body is only 235 bytes (154 up to the table, 49 offsets, 32 of trailer), so the
    // limit on the response size cannot catch it.
    const auto outcome = fetchHostilePropertyList("/shared");
    EXPECT_FALSE(outcome->response.error.isNull());
    EXPECT_FALSE(outcome->response.body.isValid());
}

} // namespace
