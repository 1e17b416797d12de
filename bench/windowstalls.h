#pragma once
// What the window benchmarks share: how long the window's thread stalls while some work runs,
// and the rich text they run on.

#include "platform/core/attributedstring.h"
#include "platform/core/attributes.h"
#include "platform/core/rtfwriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

struct WindowStall {
    double longestMs = 0;
    double seconds = 0;
};

// Windows go on the offscreen platform where no X display is at hand.
inline void useOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The longest gap between the ticks of a 10 ms timer from `work` until `done` says it is over,
// plus half a second (the layout and painting that follow); and how long until `done`.
inline WindowStall measureWindowStall(
    const std::function<void()> &work, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(10);
    QTimer::singleShot(0, [&] {
        last = clock.elapsed();
        work();
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QCoreApplication::processEvents();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 finished = clock.elapsed();
    while (clock.elapsed() < finished + 500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return { double(longest), double(finished) / 1000.0 };
}

inline void reportWindowStall(const QByteArray &what, const WindowStall &stall)
{
    std::printf("%-18s %6.2f s, longest stall %5.0f ms (goal at most 100 ms)\n", what.constData(),
        stall.seconds, stall.longestMs);
    std::fflush(stdout);
}

// The prose as RTF, with the first dozen characters of every paragraph bold.
inline QByteArray boldProseRtf(const QString &prose)
{
    vx::AttributedString text;
    vx::Attributes bold;
    vx::Font font;
    font.family = QStringLiteral("Helvetica");
    font.pointSize = 12;
    font.bold = true;
    bold.insert(QString::fromLatin1(vx::FontAttributeName), QVariant::fromValue(font));
    for (qsizetype from = 0; from < prose.size();) {
        qsizetype end = prose.indexOf(u'\n', from);
        end = end < 0 ? prose.size() : end + 1;
        const qsizetype boldLength = std::min<qsizetype>(12, end - from);
        text.append(vx::AttributedString(prose.mid(from, boldLength), bold));
        text.append(vx::AttributedString(prose.mid(from + boldLength, end - from - boldLength)));
        from = end;
    }
    return vx::RtfWriter().write(text);
}
