#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace vx
{

// Modifiers that choose what a key types: Shift, the third-level (AltGr) key, NumLock locked.
struct KeyLevels {
    bool shift = false;
    bool altGr = false;
    bool numLock = false;
};

// The keyboard layout the user types with, as xkbcommon describes it: which symbol and which
// characters each key gives. Keys are X11 key codes (Linux input codes + 8).
//
// The desktop's layout is read from the X server (and followed when the user changes it or
// switches to another group) when one can be reached; otherwise xkbcommon's default names
// (the XKB_DEFAULT_* variables, else "us") are used. useLayout() replaces it with a named
// layout. Main thread only.
class KeyboardLayout : public QObject
{
    Q_OBJECT
public:
    static KeyboardLayout &current();

    ~KeyboardLayout() override;

    // False when no keymap could be compiled at all.
    bool isValid() const;

    // A named layout (such as "us" or "de", with an optional variant) instead of the desktop's;
    // an empty name goes back to the desktop's. False (and nothing changed) when the layout
    // cannot be compiled.
    bool useLayout(const QString &layout, const QString &variant = QString());

    using Levels = KeyLevels;
    // The symbol the key gives with the modifiers in the active group; 0 when none.
    quint32 keysym(quint32 x11Keycode, Levels levels = {}) const;
    // The characters the key types with the modifiers; empty when it types none.
    QString text(quint32 x11Keycode, Levels levels = {}) const;
    // The key that gives the symbol without modifiers, else with Shift; 0 when none does.
    quint32 keycodeForKeysym(quint32 keysym) const;

Q_SIGNALS:
    // The keymap or the active group changed.
    void changed();

private:
    KeyboardLayout();
    void reloadFromDesktop();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vx
