/*
 * Carries text between the application in front and the general pasteboard by giving that
 * application its own commands. The logic works through three parts handed to the constructor: the
 * application, a clock and the pasteboard; the two factory functions connect the last two to Qt
 * and the platform. A copy is believed when the pasteboard's change count moves, since perform()
 * tells no more than that the command was taken.
 */
#include "extras/vermiloxmenu/vxuielement.h"

#include "platform/core/log.h"
#include "platform/core/pasteboard.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

using Command = VXFrontApplication::Command;

VXUIElement::Clock VXUIElement::Clock::system()
{
    // Shared because std::function copies its target: copies of the clock then read one timer,
    // which counts from this call.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    return {
        [started] { return started->elapsed(); },
        [](int milliseconds) {
            QEventLoop loop;
            QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
            loop.exec();
        },
    };
}

VXUIElement::Pasteboard VXUIElement::Pasteboard::general()
{
    return {
        [] { return vx::Pasteboard::general().changeCount(); },
        [] {
            return vx::Pasteboard::general().stringForType(QLatin1String(vx::PasteboardTypeString));
        },
    };
}

VXUIElement::VXUIElement(
    std::unique_ptr<VXFrontApplication> application, Clock clock, Pasteboard pasteboard)
    : m_application(std::move(application))
    , m_clock(std::move(clock))
    , m_pasteboard(std::move(pasteboard))
{
}

bool VXUIElement::activateProcess()
{
    return m_application->activate();
}

bool VXUIElement::performSelectAll()
{
    if (!m_application->hasCommand(Command::SelectAll)) {
        vx::log("Error - unable to perform a Select All");
        return false;
    }
    return m_application->perform(Command::SelectAll);
}

std::optional<QString> VXUIElement::performCopy(bool retry)
{
    // Read before Copy is given. Read afterwards, it could already include the new copy, and the
    // loop would wait for a second change.
    const qint64 changeCount = m_pasteboard.changeCount();
    const qint64 started = m_clock.now();
    if (!m_application->hasCommand(Command::Copy)) {
        vx::log("Error - unable to perform copy to clipboard action");
        return std::nullopt;
    }
    if (!m_application->perform(Command::Copy))
        return std::nullopt;
    while (m_pasteboard.changeCount() == changeCount) {
        // With pauses of exactly 100 ms, the looks at 0, 100, 200 and 300 ms wait on, and the one
        // at 400 ms gives up.
        if (m_clock.now() - started > CopyTimeoutMs) {
            if (!retry)
                return std::nullopt;
            // Nothing was selected: take the whole text.
            performSelectAll();
            // Passing false ends the recursion after one retry, which takes a new count and start
            // time.
            return performCopy(false);
        }
        m_clock.wait(CopyPollMs);
    }
    return m_pasteboard.string();
}

bool VXUIElement::copyToClipboard()
{
    if (!m_application->hasCommand(Command::Copy))
        return false;
    if (!m_application->isCommandEnabled(Command::Copy) && !performSelectAll())
        return false;
    return performCopy(true).has_value();
}

bool VXUIElement::pasteFromClipboard()
{
    if (!activateProcess())
        return false;
    return m_application->hasCommand(Command::Paste)
        && m_application->isCommandEnabled(Command::Paste)
        && m_application->perform(Command::Paste);
}
