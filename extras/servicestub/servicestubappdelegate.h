#pragma once

#include <QObject>

#include <chrono>

class QWidget;

// The delegate of the small program inside the installed Services bundle. The program only
// has to exist while the desktop starts it; it ends itself a little later through the
// ordinary quit, so the usual end-of-application signals run.
class ServicestubAppDelegate : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultQuitDelay { 15000 };

    explicit ServicestubAppDelegate(
        std::chrono::milliseconds quitDelay = DefaultQuitDelay, QObject *parent = nullptr);

    // Schedules the quit after the delay.
    void applicationDidFinishLaunching();

    std::chrono::milliseconds quitDelay() const { return m_quitDelay; }

    // Never shown; kept for the bundle's interface, which names a window.
    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }

private:
    std::chrono::milliseconds m_quitDelay;
    QWidget *m_window = nullptr;
};
