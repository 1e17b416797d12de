#pragma once

#include <QHash>
#include <QObject>

#include <memory>

namespace vx
{

// Keys grabbed on the X server's root window, so their presses reach this process whichever
// window has the focus. Each grab is made for every combination of the lock modifiers
// (CapsLock, NumLock, ScrollLock), since the server matches a grab's modifiers exactly and a
// key pressed with NumLock on would otherwise slip past it. The grabber keeps its own
// connection to the display, so it works whatever platform Qt itself uses. Main thread only.
class X11KeyGrabber : public QObject
{
    Q_OBJECT
public:
    // The process's grabber; null when no X display can be reached.
    static X11KeyGrabber *shared();

    ~X11KeyGrabber() override;

    // Grabs the key (an X11 key code) with exactly the modifiers (an X11 core modifier mask
    // without lock bits) under the number, replacing an earlier grab under the same number.
    // False when the key code is 0 or the server refuses (another client holds the combination);
    // nothing stays grabbed then.
    bool grab(quint32 id, quint32 x11Keycode, quint16 modifiers);
    void ungrab(quint32 id);
    // Grabs held, each counted once whatever its lock variants.
    int grabCount() const { return int(m_grabs.size()); }

Q_SIGNALS:
    // A grabbed key went down or up. The keyboard is free again when these are sent, so a
    // receiver may send keys to other windows at once.
    void pressed(quint32 id);
    void released(quint32 id);

private:
    struct Grab {
        quint32 keycode = 0;
        quint16 modifiers = 0;
    };
    struct Connection;

    explicit X11KeyGrabber(std::unique_ptr<Connection> connection);
    void readEvents();
    void dispatch(quint32 keycode, quint16 state, bool press);
    // The lock masks on this server: LockMask and the modifiers NumLock and ScrollLock are on.
    quint16 lockMasks() const;
    QList<quint16> lockVariants() const;
    void ungrabKeys(const Grab &grab);

    std::unique_ptr<Connection> m_connection;
    QHash<quint32, Grab> m_grabs;
};

} // namespace vx
