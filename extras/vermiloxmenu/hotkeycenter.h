#pragma once

#include "extras/vermiloxmenu/hotkey.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>

#include <functional>
#include <memory>

namespace vx
{
class GlobalShortcutsPortal;
}

// Where hot keys are registered with the desktop. Each registration carries a number; the
// backend reports presses and releases under that number.
class HotKeyBackend
{
public:
    virtual ~HotKeyBackend() = default;
    // False when the desktop refuses the combination.
    virtual bool registerHotKey(quint32 number, const HotKeyCombo &combo) = 0;
    virtual void unregisterHotKey(quint32 number) = 0;

    std::function<void(quint32 number, bool pressed)> deliver;
};

// The hot keys of the process, registered with the desktop and dispatched when pressed.
// Registration numbers start at 1 and are never reused. Main thread only.
class HotKeyCenter : public QObject
{
    Q_OBJECT
public:
    // X11 key grabs when the session has an X display (and is not Wayland); on Wayland the
    // desktop portal's global shortcuts where the desktop offers them; otherwise no backend,
    // and every valid combination is refused.
    static HotKeyCenter &sharedCenter();

    // A null backend refuses every valid combination.
    explicit HotKeyCenter(std::unique_ptr<HotKeyBackend> backend, QObject *parent = nullptr);
    ~HotKeyCenter() override;

    bool hasBackend() const { return bool(m_backend); }

    // Registers the hot key (the centre keeps it; a hot key registered before is
    // re-registered). A combination that is not valid is accepted without registration.
    // False when the desktop refuses (the number stays used).
    bool registerHotKey(const std::shared_ptr<HotKey> &hotKey);
    void unregisterHotKey(const std::shared_ptr<HotKey> &hotKey);
    QList<std::shared_ptr<HotKey>> allHotKeys() const;
    // Null for none or for an empty identifier.
    std::shared_ptr<HotKey> hotKeyWithIdentifier(const QString &identifier) const;
    // The last registration number handed out.
    quint32 hotKeyCount() const { return m_hotKeyCount; }

    // A press or release reported under a number; numbers of no kept hot key are ignored.
    void sendEvent(quint32 number, bool pressed);

private:
    std::unique_ptr<HotKeyBackend> m_backend;
    QHash<quint32, std::shared_ptr<HotKey>> m_hotKeys;
    quint32 m_hotKeyCount = 0;
};

// Hot keys as X11 key grabs on the root window.
class X11HotKeyBackend : public HotKeyBackend
{
public:
    // Null without an X display.
    static std::unique_ptr<X11HotKeyBackend> create();
    ~X11HotKeyBackend() override;
    bool registerHotKey(quint32 number, const HotKeyCombo &combo) override;
    void unregisterHotKey(quint32 number) override;

private:
    X11HotKeyBackend() = default;
    QList<QMetaObject::Connection> m_connections;
};

// Hot keys as the desktop portal's global shortcuts (Wayland). Each registration becomes a
// shortcut with the combination as its preferred keys; the desktop may let the user pick
// others. Registration is accepted at once and bound asynchronously.
class PortalHotKeyBackend : public HotKeyBackend
{
public:
    // Null when the bus has no portal offering global shortcuts.
    static std::unique_ptr<PortalHotKeyBackend> create(
        const QDBusConnection &bus = QDBusConnection::sessionBus());
    ~PortalHotKeyBackend() override;
    bool registerHotKey(quint32 number, const HotKeyCombo &combo) override;
    void unregisterHotKey(quint32 number) override;

    // "CTRL+ALT+u": the combination in the desktop's shortcut notation; empty for a key
    // without a symbol.
    static QString trigger(const HotKeyCombo &combo);
    static QString shortcutIdentifier(quint32 number);
    inline static const QString ShortcutPrefix = QStringLiteral("vermilox-hotkey-");

    vx::GlobalShortcutsPortal *portal() const { return m_portal.get(); }

private:
    explicit PortalHotKeyBackend(const QDBusConnection &bus);
    void rebind();

    std::unique_ptr<vx::GlobalShortcutsPortal> m_portal;
    QMap<quint32, HotKeyCombo> m_combos;
};
