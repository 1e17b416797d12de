// Plays another application of the session for the inter-process tests:
//   serve [--bundle-id ID] [--ignore-quit] [--queue]   answers test events under a bundle id
//   observe --name N [--object O]                      prints the distributed notifications it gets
//   write-pasteboard --name P --count N --tag T        rewrites a named pasteboard N times
// Long-running modes print "ready" once they can be reached; with --watch-stdin they end when
// standard input closes, so a test that dies leaves nothing behind.
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/eventserver.h"
#include "platform/dbus/singleinstance.h"
#include "platform/dbus/workspace.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEvent>
#include <QEventLoop>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

namespace
{

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void quitWhenStdinCloses(QCoreApplication &app, const QCommandLineParser &options)
{
    if (!options.isSet(QStringLiteral("watch-stdin")))
        return;
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, &app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            notifier->setEnabled(false);
            app.quit();
        }
    });
}

// Notes the delivery of a call to the object it filters (the bus library delivers calls as
// meta-call events).
struct CallWatch : QObject {
    bool seen = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        seen = seen || event->type() == QEvent::MetaCall;
        return false;
    }
};

int serve(QCoreApplication &app, const QCommandLineParser &options)
{
    const QString bundleId = options.value(QStringLiteral("bundle-id"));
    auto &server = vx::EventServer::shared();
    QVariantList forwarded;

    server.install(QStringLiteral("Vxts"), QStringLiteral("echo"),
        [](const QVariantMap &parameters, QVariantMap &reply) {
            vx::Error error;
            const std::optional<QByteArray> data = vx::eventData(parameters, &error);
            if (!data)
                return error;
            const QVariant request = vx::PropertyList::read(*data, &error);
            if (request.userType() != QMetaType::QVariantMap)
                return vx::Error(vx::OSStatusErrorDomain, vx::EventFailed,
                    QStringLiteral("'data' is not a dictionary"));
            const QVariantMap answer { { QStringLiteral("echo"), request },
                { QStringLiteral("pid"), qint64(::getpid()) } };
            reply.insert(QStringLiteral("data"),
                vx::PropertyList::write(answer, vx::PropertyList::Format::Xml));
            return vx::Error();
        });
    // "read" answers the bytes of the file the event hands over, read from its start.
    server.install(QStringLiteral("Vxts"), QStringLiteral("read"),
        [](const QVariantMap &parameters, QVariantMap &reply) {
            vx::Error error;
            const int fd = vx::eventFile(parameters, &error);
            if (fd < 0)
                return error;
            QByteArray bytes;
            char buffer[4096];
            for (ssize_t got; (got = ::pread(fd, buffer, sizeof buffer, bytes.size())) > 0;)
                bytes.append(buffer, got);
            ::close(fd);
            reply.insert(QStringLiteral("data"), bytes);
            return vx::Error();
        });
    server.install(QStringLiteral("Vxts"), QStringLiteral("hang"),
        [](const QVariantMap &, QVariantMap &) -> vx::Error {
            for (;;) // a handler that never answers; the test ends the process
                ::pause();
        });
    // "slow" says "slow begins", turns the event loop until the next call for the event server
    // has come in ("event arrived"), then until the notification "<bundle id>.go"; "fast"
    // answers at once. Each reply tells in which order the handlers ran and whether another
    // handler was running meanwhile.
    int handled = 0;
    bool inHandler = false;
    bool go = false;
    vx::DistributedNotificationCenter::shared().observe(bundleId + QStringLiteral(".go"), QString(),
        [&](const vx::DistributedNotification &) { go = true; });
    auto record = [&](QVariantMap &reply) {
        reply.insert(QStringLiteral("seq "), ++handled);
        reply.insert(QStringLiteral("nest"), inHandler);
    };
    server.install(QStringLiteral("Vxts"), QStringLiteral("slow"),
        [&](const QVariantMap &, QVariantMap &reply) {
            const bool nested = inHandler;
            inHandler = true;
            say("slow begins");
            CallWatch arrival;
            server.installEventFilter(&arrival);
            while (!arrival.seen)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            server.removeEventFilter(&arrival);
            say("event arrived");
            while (!go)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            inHandler = nested;
            record(reply);
            return vx::Error();
        });
    server.install(QStringLiteral("Vxts"), QStringLiteral("fast"),
        [&](const QVariantMap &, QVariantMap &reply) {
            record(reply);
            return vx::Error();
        });
    server.install(QStringLiteral("Vxts"), QStringLiteral("info"),
        [&](const QVariantMap &, QVariantMap &reply) {
            reply.insert(QStringLiteral("argv"), QCoreApplication::arguments().mid(1));
            reply.insert(QStringLiteral("hidn"), vx::Workspace::launchedHidden());
            reply.insert(QStringLiteral("pid "), qint64(::getpid()));
            reply.insert(QStringLiteral("fwd "), forwarded);
            return vx::Error();
        });
    if (options.isSet(QStringLiteral("ignore-quit")))
        server.install(QStringLiteral("aevt"), QStringLiteral("quit"),
            [](const QVariantMap &, QVariantMap &) { return vx::Error(); });

    vx::SingleInstance instance;
    instance.setLaunchCheck([](const QStringList &arguments) {
        return arguments.contains(QStringLiteral("refuse-me"))
            ? QStringLiteral("no launch may ask that")
            : QString();
    });
    QObject::connect(&instance, &vx::SingleInstance::launchRequested, &app,
        [&](const QStringList &arguments, bool) { forwarded.append(QVariant(arguments)); });
    if (options.isSet(QStringLiteral("queue"))) {
        // A second instance that waits behind the first instead of handing over.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
            = QDBusConnection::sessionBus().interface()->registerService(bundleId,
                QDBusConnectionInterface::QueueService,
                QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid())
            return 2;
    } else {
        vx::Error claimError;
        switch (instance.claim(bundleId, QCoreApplication::arguments().mid(1), &claimError)) {
        case vx::SingleInstance::Claim::Owned:
            break;
        case vx::SingleInstance::Claim::Forwarded:
            say("forwarded");
            return 0;
        case vx::SingleInstance::Claim::Failed:
            return 2;
        case vx::SingleInstance::Claim::Refused:
            say("refused: " + claimError.localizedDescription().toUtf8());
            return 3;
        }
    }
    quitWhenStdinCloses(app, options);
    say("ready");
    return app.exec();
}

int observe(QCoreApplication &app, const QCommandLineParser &options)
{
    const int id = vx::DistributedNotificationCenter::shared().observe(
        options.value(QStringLiteral("name")), options.value(QStringLiteral("object")),
        [](const vx::DistributedNotification &n) {
            const QByteArray info = n.userInfo.isEmpty()
                ? QByteArray()
                : vx::PropertyList::write(n.userInfo, vx::PropertyList::Format::Binary);
            say("notified\t" + n.name.toUtf8() + '\t' + n.object.toUtf8() + '\t' + info.toBase64());
        });
    if (!id)
        return 2;
    quitWhenStdinCloses(app, options);
    say("ready");
    return app.exec();
}

// Each round replaces the pasteboard's contents with one item whose second type is a digest of
// the first, so a reader can tell a complete item from a torn one.
int writePasteboard(const QCommandLineParser &options)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::named(options.value(QStringLiteral("name")));
    const int count = options.value(QStringLiteral("count")).toInt();
    const QByteArray tag = options.value(QStringLiteral("tag")).toUtf8();
    for (int i = 0; i < count; ++i) {
        const QByteArray text
            = tag + '-' + QByteArray::number(i) + '-' + QByteArray(16 * 1024, char('a' + i % 26));
        vx::PasteboardItem item;
        item.setData(text, QLatin1String(vx::PasteboardTypeString));
        item.setData(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex(),
            QStringLiteral("com.quillfen.test.digest"));
        vx::Error error;
        if (pasteboard.clearContents(&error) < 0 || !pasteboard.writeItems({ item }, &error)) {
            say("failed\t" + error.localizedDescription().toUtf8());
            return 1;
        }
    }
    say("done");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addPositionalArgument(
        QStringLiteral("mode"), QStringLiteral("serve, observe or write-pasteboard"));
    options.addOptions({
        { QStringLiteral("bundle-id"), QStringLiteral("Bundle identifier to serve under."),
            QStringLiteral("id"), QStringLiteral("com.quillfen.vxipchelper") },
        { QStringLiteral("ignore-quit"),
            QStringLiteral("Answer the quit event without quitting.") },
        { QStringLiteral("watch-stdin"), QStringLiteral("End when standard input closes.") },
        { QStringLiteral("queue"),
            QStringLiteral("Queue for the bundle identifier instead of handing over.") },
        { QStringLiteral("name"), QStringLiteral("Notification or pasteboard name."),
            QStringLiteral("name") },
        { QStringLiteral("object"), QStringLiteral("Notification object filter."),
            QStringLiteral("object") },
        { QStringLiteral("count"), QStringLiteral("Number of pasteboard writes."),
            QStringLiteral("n"), QStringLiteral("1") },
        { QStringLiteral("tag"), QStringLiteral("Text that marks this writer's items."),
            QStringLiteral("tag") },
    });
    // Launches pass arguments meant for the application itself; keep them, do not reject them.
    options.parse(app.arguments());
    const QString mode = options.positionalArguments().value(0);
    if (mode == QLatin1String("serve"))
        return serve(app, options);
    if (mode == QLatin1String("observe"))
        return observe(app, options);
    if (mode == QLatin1String("write-pasteboard"))
        return writePasteboard(options);
    say("unknown mode");
    return 64;
}
