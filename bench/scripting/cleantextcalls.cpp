// Sends many CleanText calls to a scripting interface at once, as many scripts running side by
// side would, and waits for every answer: prints the milliseconds from the first call sent to
// the last answer. Each call carries a text of its own (the line given, then the call's
// number), and each answer must be exactly that text upper-cased (the cleaner named must be
// UPPERCASE), or the run fails: a fast wrong answer, or one meant for another call, is no
// result. Run by bench/cleantextcalls.sh.
//
// Usage: cleantext_calls DEST OBJECT-PATH INTERFACE CALLS CLEANER LINE

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 7) {
        std::fprintf(stderr,
            "usage: cleantext_calls DEST OBJECT-PATH INTERFACE CALLS CLEANER LINE "
            "(bench/cleantextcalls.sh runs it)\n");
        return arguments.size() == 1 ? 0 : 2;
    }
    const QString &dest = arguments[1];
    const QString &path = arguments[2];
    const QString &interface = arguments[3];
    const int calls = arguments[4].toInt();
    const QString &cleaner = arguments[5];
    const QString &line = arguments[6];

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "cleantext_calls: no session bus\n");
        return 1;
    }
    std::vector<QDBusMessage> messages;
    std::vector<QString> expected;
    messages.reserve(size_t(calls));
    expected.reserve(size_t(calls));
    for (int i = 0; i < calls; ++i) {
        const QString text = QStringLiteral("%1 call %2\n").arg(line).arg(i);
        QDBusMessage message
            = QDBusMessage::createMethodCall(dest, path, interface, QStringLiteral("CleanText"));
        message.setArguments({ text, cleaner });
        messages.push_back(message);
        expected.push_back(text.toUpper());
    }

    int answered = 0;
    int wrong = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < calls; ++i) {
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(messages[size_t(i)], 600000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&, i, watcher] {
            const QDBusMessage reply = watcher->reply();
            if (reply.type() != QDBusMessage::ReplyMessage) {
                if (wrong++ == 0)
                    std::fprintf(stderr, "cleantext_calls: call %d failed: %s\n", i,
                        qPrintable(reply.errorMessage()));
            } else if (reply.arguments().value(0).toString() != expected[size_t(i)]) {
                if (wrong++ == 0)
                    std::fprintf(stderr, "cleantext_calls: call %d answered %s\n", i,
                        qPrintable(reply.arguments().value(0).toString().left(200)));
            }
            watcher->deleteLater();
            if (++answered == calls)
                QCoreApplication::quit();
        });
    }
    if (calls > 0)
        application.exec();
    const qint64 elapsed = clock.elapsed();
    if (wrong) {
        std::fprintf(stderr, "cleantext_calls: %d of %d answers wrong\n", wrong, calls);
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(elapsed));
    return 0;
}
