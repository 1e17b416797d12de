// What a large CleanText call costs the other callers of a scripting interface: one call carries
// a text of the given length (a line repeated) on a connection of its own, while a second
// connection asks for a token (NameToToken), one call at a time, every 20 ms, and times each
// answer from its sending. Prints the large call's time and how it ended, and the number, the
// median and the longest wait of the small calls made meanwhile. Run by
// bench/cleantextcalls.sh; the faults tests assert only the part of these waits the
// application's main thread spends working.
//
// Usage: smallcalls_beside DEST OBJECT-PATH INTERFACE CHARACTERS CLEANER

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 6) {
        std::fprintf(stderr,
            "usage: smallcalls_beside DEST OBJECT-PATH INTERFACE CHARACTERS CLEANER "
            "(bench/cleantextcalls.sh runs it)\n");
        return arguments.size() == 1 ? 0 : 2;
    }
    const QString &dest = arguments[1];
    const QString &path = arguments[2];
    const QString &interface = arguments[3];
    const qsizetype characters = arguments[4].toLongLong();
    const QString &cleaner = arguments[5];

    QDBusConnection large
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("large"));
    QDBusConnection small
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("small"));
    if (!large.isConnected() || !small.isConnected()) {
        std::fprintf(stderr, "smallcalls_beside: no session bus\n");
        return 1;
    }
    const QString line = QStringLiteral("quiet words calm lines\n");
    QString text = line.repeated(characters / line.size() + 1);
    text.truncate(characters);

    std::vector<qint64> waits;
    QElapsedTimer sinceSent;
    bool waiting = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (waiting)
            return;
        waiting = true;
        QDBusMessage message
            = QDBusMessage::createMethodCall(dest, path, interface, QStringLiteral("NameToToken"));
        message.setArguments({ QStringLiteral("UPPERCASE") });
        sinceSent.start();
        auto *watcher = new QDBusPendingCallWatcher(small.asyncCall(message, 600000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&, watcher] {
            watcher->deleteLater();
            waits.push_back(sinceSent.elapsed());
            waiting = false;
        });
    });

    QDBusMessage call
        = QDBusMessage::createMethodCall(dest, path, interface, QStringLiteral("CleanText"));
    call.setArguments({ text, cleaner });
    text.clear();
    QElapsedTimer clock;
    clock.start();
    tick.start(20);
    auto *watcher = new QDBusPendingCallWatcher(large.asyncCall(call, 600000));
    call = QDBusMessage();
    QString outcome;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&] {
        const QDBusMessage reply = watcher->reply();
        outcome = reply.type() == QDBusMessage::ReplyMessage
            ? QStringLiteral("answered %1 characters")
                  .arg(reply.arguments().value(0).toString().size())
            : QStringLiteral("refused (%1)").arg(reply.errorName());
        QCoreApplication::quit();
    });
    application.exec();
    const qint64 elapsed = clock.elapsed();
    tick.stop();
    delete watcher;
    if (waiting) // the one still awaited has waited this long at least
        waits.push_back(sinceSent.elapsed());

    std::sort(waits.begin(), waits.end());
    const qint64 median = waits.empty() ? -1 : waits[waits.size() / 2];
    const qint64 longest = waits.empty() ? -1 : waits.back();
    std::printf("%lld characters %s in %lld ms; %zu small calls meanwhile, median %lld ms, "
                "longest %lld ms\n",
        static_cast<long long>(characters), qPrintable(outcome), static_cast<long long>(elapsed),
        waits.size(), static_cast<long long>(median), static_cast<long long>(longest));
    return 0;
}
