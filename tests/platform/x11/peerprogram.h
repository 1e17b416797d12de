#pragma once
// What the tests' peer programs (vxtargetwindow, vxdragsource) share: a line to whoever drives
// them, and the line that says their window shows.

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace x11peer
{

// Writes one line to standard output at once.
inline void answer(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Says "ready <process id> <window id>" once the window system shows the window.
inline void announceWhenShown(QWidget &window)
{
    auto *ready = new QTimer(&window);
    QObject::connect(ready, &QTimer::timeout, &window, [&window, ready] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        ready->stop();
        answer(QStringLiteral("ready %1 %2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(window.winId()));
    });
    ready->start(20);
}

} // namespace x11peer
