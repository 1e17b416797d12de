#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;

// Ends the application through its normal quit (so what it holds in memory, its settings and
// data, is written) when the session ends it from outside: SIGTERM, SIGINT or SIGHUP, or the
// loss of the session bus, without which no client can reach it and it would linger as an
// orphan.
//
// A signal only marks the request; the quit runs in the event loop once the current request
// is done. Nobody is there to answer then: the application ends without closing its windows,
// so none of them asks a question (quitRequested is the moment to keep what they hold).
// Repeated signals wait for the quit under way, and never cut short what quitRequested keeps;
// only a quit that has not moved on for some seconds (a run that hangs) is ended by a repeat.
class QuitWatch : public QObject
{
    Q_OBJECT
public:
    explicit QuitWatch(QObject *parent = nullptr);
    ~QuitWatch() override;

    // Installs the signal handlers and starts watching the session bus; call once.
    void start();

Q_SIGNALS:
    // Emitted once, before the application is asked to quit; `reason` says why (for the log).
    void quitRequested(const QString &reason);

private Q_SLOTS:
    void busDisconnected();

private:
    void signalArrived();
    void checkBus();
    void requestQuit(const QString &reason);

    QSocketNotifier *m_notifier = nullptr;
    QTimer m_busCheck;
    // Asks again until the application has quit: a quit asked for while it was still starting
    // is taken by whatever event loop runs then, and the main loop would never hear of it.
    QTimer m_quitAgain;
    bool m_requested = false;
};
