#include "platform/dbus/quitwatch.h"

#include "platform/core/log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// The write end is used from the signal handler: a pipe write is async-signal-safe.
int g_signalPipe[2] = { -1, -1 };
constexpr int WatchedSignals[] = { SIGTERM, SIGINT, SIGHUP };

// Where the quit stands, for the signal handler: a repeated signal (a second Ctrl+C, a session
// that sends SIGTERM again) must not end the process while the unsaved texts are being kept.
enum QuitStage : int {
    QuitRunning = 0,
    QuitAsked, // a signal came; the event loop has not taken it up yet
    QuitKeepingTexts, // the unsaved texts are being written to their autosaved copies
    QuitTextsKept, // they are on disk; the rest of the quit follows
};
volatile std::sig_atomic_t g_stage = QuitRunning;
// When the quit last moved on (seconds of the monotonic clock).
volatile std::sig_atomic_t g_movedAt = 0;
// A quit that has not moved on for this long hangs: a repeat then ends the process.
constexpr int HangSeconds = 10;

std::sig_atomic_t monotonicSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::sig_atomic_t(now.tv_sec);
}

void onSignal(int number)
{
    const int saved = errno;
    if (g_stage == QuitRunning) {
        g_stage = QuitAsked;
        g_movedAt = monotonicSeconds();
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    } else if (g_stage != QuitKeepingTexts && monotonicSeconds() - g_movedAt >= HangSeconds) {
        // Repeated while the quit hangs: ended the default way (at once, once this handler
        // returns and the signal is no longer blocked).
        struct sigaction fallback {
        };
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(number, &fallback, nullptr);
        ::raise(number);
    }
    // Any other repeat waits for the quit under way.
    errno = saved;
}

void quitMovedTo(QuitStage stage)
{
    g_movedAt = monotonicSeconds();
    g_stage = stage;
}

QString signalName(int number)
{
    switch (number) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(number);
    }
}

} // namespace

QuitWatch::QuitWatch(QObject *parent)
    : QObject(parent)
{
}

QuitWatch::~QuitWatch()
{
    if (m_notifier) {
        for (int number : WatchedSignals)
            std::signal(number, SIG_DFL);
    }
}

void QuitWatch::start()
{
    if (m_notifier)
        return;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        vx::log("Quit signals cannot be watched: %@", QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &QuitWatch::signalArrived);
        struct sigaction action {
        };
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int number : WatchedSignals)
            ::sigaction(number, &action, nullptr);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The bus tells its own peer of the loss with this local signal; the check by timer
    // covers a connection whose loss is only seen when it is next used.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
        QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
        SLOT(busDisconnected()));
    m_busCheck.setInterval(1000);
    connect(&m_busCheck, &QTimer::timeout, this, &QuitWatch::checkBus);
    m_busCheck.start();
}

void QuitWatch::signalArrived()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(g_signalPipe[0], &byte, 1) == 1)
        last = byte;
    if (last)
        requestQuit(signalName(last));
}

void QuitWatch::busDisconnected()
{
    requestQuit(QStringLiteral("the session bus is gone"));
}

void QuitWatch::checkBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        busDisconnected();
        return;
    }
    // A bus that died before the Disconnected signal was connected goes unnoticed until the
    // connection is used again: a ping of the bus uses it.
    const QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ping, 5000), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            if (call->isError() && call->error().type() == QDBusError::Disconnected)
                busDisconnected();
            else if (!QDBusConnection::sessionBus().isConnected())
                busDisconnected();
        });
}

void QuitWatch::requestQuit(const QString &reason)
{
    if (m_requested)
        return;
    m_requested = true;
    m_busCheck.stop();
    vx::log("Quitting: %@.", reason);
    // Whatever the signals repeat meanwhile, the unsaved texts are written whole.
    quitMovedTo(QuitKeepingTexts);
    Q_EMIT quitRequested(reason);
    quitMovedTo(QuitTextsKept);
    // Not quit(): an application with windows would first ask each to close, and a window
    // with unsaved text would wait for an answer. exit() ends every event loop, a modal
    // alert's included.
    const auto exit = [] { QCoreApplication::exit(0); };
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, exit, Qt::QueuedConnection);
    m_quitAgain.setInterval(1000);
    connect(&m_quitAgain, &QTimer::timeout, this, exit);
    m_quitAgain.start();
}
