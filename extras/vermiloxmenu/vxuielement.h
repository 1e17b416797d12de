#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What copy and paste need of the application in front: its Edit commands and bringing its
// window forward. One implementation per way of reaching another application (its
// accessible menus, synthetic keys); tests give their own.
class VXFrontApplication
{
public:
    enum class Command { Copy, Paste, SelectAll };

    virtual ~VXFrontApplication() = default;
    // Whether the application offers the command at all.
    virtual bool hasCommand(Command command) = 0;
    virtual bool isCommandEnabled(Command command) = 0;
    // Gives the command; true when the application took it.
    virtual bool perform(Command command) = 0;
    // Brings the application's window to the front; true once it is there.
    virtual bool activate() = 0;
};

// The text the user works on in the front application, and the steps that move it through
// the general pasteboard: copy it there (waiting for the pasteboard to show the change) and
// paste it back. The apply flow of the menu-bar application drives these steps.
//
// Main thread only. The waits let the event loop run, so the clipboard can report changes.
class VXUIElement
{
public:
    // The clock of the copy wait: milliseconds of a monotonic clock, and a pause that lets
    // events in. Tests give their own.
    struct Clock {
        std::function<qint64()> now;
        std::function<void(int milliseconds)> wait;
        static Clock system();
    };
    // The general pasteboard's change count, and its text.
    struct Pasteboard {
        std::function<qint64()> changeCount;
        std::function<QString()> string;
        static Pasteboard general();
    };

    // How long a copy may take to show, and how often the pasteboard is looked at.
    static constexpr int CopyTimeoutMs = 300;
    static constexpr int CopyPollMs = 100;

    VXUIElement(std::unique_ptr<VXFrontApplication> application, Clock clock = Clock::system(),
        Pasteboard pasteboard = Pasteboard::general());

    VXFrontApplication &application() { return *m_application; }

    bool activateProcess();
    // Presses Select All; false, with "Error - unable to perform a Select All" logged, when
    // the application has none.
    bool performSelectAll();
    // Presses Copy and waits for the pasteboard's change count to move, looking every
    // 100 ms for up to 0.3 s; then, with `retry`, presses Select All and copies once more.
    // The pasteboard's text once the count moved; nullopt when it never did (or there is no
    // Copy, or the press failed).
    std::optional<QString> performCopy(bool retry);
    // Copy, after Select All when Copy is not enabled. True only when the pasteboard changed:
    // a copy that left the old contents there copied nothing of the user's text.
    bool copyToClipboard();
    // Brings the application forward and presses its Paste.
    bool pasteFromClipboard();

private:
    std::unique_ptr<VXFrontApplication> m_application;
    Clock m_clock;
    Pasteboard m_pasteboard;
};
