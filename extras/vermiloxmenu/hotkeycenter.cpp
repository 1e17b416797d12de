/*
 * Registers hot keys with the desktop under numbers and runs their actions when a press is
 * reported. The shared centre picks an X11 or a portal backend on first use and keeps the table
 * from number to hot key. A press travels from the key grabber or the portal through the backend's
 * deliver callback to sendEvent, which looks up the number and invokes the hot key. The number
 * stored in a hot key has to agree with its table entry, so registering and unregistering change
 * both.
 */
#include "extras/vermiloxmenu/hotkeycenter.h"

#include "extras/vermiloxmenu/vxfrontapplications.h"
#include "platform/core/log.h"
#include "platform/desktop/globalshortcutsportal.h"
#include "platform/x11/keycodes.h"
#include "platform/x11/keygrabber.h"
#include "platform/x11/modifierflags.h"

HotKeyCenter &HotKeyCenter::sharedCenter()
{
    // Created on the first call and kept until the process ends, so its destructor does not run
    // among the static ones, after the application object is gone.
    static HotKeyCenter *center = [] {
        // Grabs on XWayland's root window see only keys typed into X windows: useless there.
        std::unique_ptr<HotKeyBackend> backend;
        if (!VXFrontApplications::isWaylandSession())
            backend = X11HotKeyBackend::create();
        else
            backend = PortalHotKeyBackend::create();
        return new HotKeyCenter(std::move(backend));
    }();
    return *center;
}

HotKeyCenter::HotKeyCenter(std::unique_ptr<HotKeyBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    if (m_backend)
        m_backend->deliver = [this](quint32 number, bool pressed) { sendEvent(number, pressed); };
}

HotKeyCenter::~HotKeyCenter()
{
    // allHotKeys returns a separate list, so entries can leave the table during the loop.
    for (const std::shared_ptr<HotKey> &hotKey : allHotKeys())
        unregisterHotKey(hotKey);
}

bool HotKeyCenter::registerHotKey(const std::shared_ptr<HotKey> &hotKey)
{
    if (!hotKey)
        return false;
    // Releases the old registration first, since the combination may have changed. A new hot key
    // has number 0, which finds nothing in the table.
    if (m_hotKeys.value(hotKey->carbonHotKeyID()) == hotKey)
        unregisterHotKey(hotKey);
    // Comes after the release above, so a hot key whose combination was cleared also loses its old
    // keys.
    if (!hotKey->keyCombo().isValidHotKeyCombo())
        return true;
    const quint32 number = ++m_hotKeyCount;
    if (!m_backend || !m_backend->registerHotKey(number, hotKey->keyCombo()))
        return false;
    // Stored only once the backend has accepted, so a refused hot key gets no table entry.
    hotKey->setCarbonHotKeyID(number);
    m_hotKeys.insert(number, hotKey);
    return true;
}

void HotKeyCenter::unregisterHotKey(const std::shared_ptr<HotKey> &hotKey)
{
    if (!hotKey || hotKey->carbonHotKeyID() == 0
        || m_hotKeys.value(hotKey->carbonHotKeyID()) != hotKey)
        return;
    if (m_backend)
        m_backend->unregisterHotKey(hotKey->carbonHotKeyID());
    m_hotKeys.remove(hotKey->carbonHotKeyID());
    // Reset last, because the backend and the table are both addressed by this number.
    hotKey->setCarbonHotKeyID(0);
}

QList<std::shared_ptr<HotKey>> HotKeyCenter::allHotKeys() const
{
    return m_hotKeys.values();
}

std::shared_ptr<HotKey> HotKeyCenter::hotKeyWithIdentifier(const QString &identifier) const
{
    if (identifier.isEmpty())
        return nullptr;
    for (const std::shared_ptr<HotKey> &hotKey : m_hotKeys)
        if (hotKey->identifier() == identifier)
            return hotKey;
    return nullptr;
}

void HotKeyCenter::sendEvent(quint32 number, bool pressed)
{
    if (number == 0 || !pressed)
        return;
    // Kept alive through the action, which may rebuild the table.
    const std::shared_ptr<HotKey> hotKey = m_hotKeys.value(number);
    if (hotKey)
        hotKey->invoke();
}

std::unique_ptr<X11HotKeyBackend> X11HotKeyBackend::create()
{
    vx::X11KeyGrabber *grabber = vx::X11KeyGrabber::shared();
    if (!grabber)
        return nullptr;
    std::unique_ptr<X11HotKeyBackend> backend(new X11HotKeyBackend);
    X11HotKeyBackend *self = backend.get();
    self->m_connections << QObject::connect(
        grabber, &vx::X11KeyGrabber::pressed, grabber, [self](quint32 number) {
            if (self->deliver)
                self->deliver(number, true);
        });
    self->m_connections << QObject::connect(
        grabber, &vx::X11KeyGrabber::released, grabber, [self](quint32 number) {
            if (self->deliver)
                self->deliver(number, false);
        });
    return backend;
}

X11HotKeyBackend::~X11HotKeyBackend()
{
    // The connections have the shared grabber as their context, so they would outlive this backend
    // and call through a dangling pointer.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
}

bool X11HotKeyBackend::registerHotKey(quint32 number, const HotKeyCombo &combo)
{
    const quint32 keycode = vx::KeyCodes::x11Keycode(int(combo.keyCode()));
    // The modifiers take two steps: Carbon flags to Cocoa flags, then to the X11 mask.
    const quint64 cocoa = vx::ModifierFlags::carbonToCocoa(combo.modifiers());
    return vx::X11KeyGrabber::shared()->grab(number, keycode, vx::ModifierFlags::toX11Mask(cocoa));
}

void X11HotKeyBackend::unregisterHotKey(quint32 number)
{
    vx::X11KeyGrabber::shared()->ungrab(number);
}

std::unique_ptr<PortalHotKeyBackend> PortalHotKeyBackend::create(const QDBusConnection &bus)
{
    if (!vx::GlobalShortcutsPortal::isAvailable(bus))
        return nullptr;
    return std::unique_ptr<PortalHotKeyBackend>(new PortalHotKeyBackend(bus));
}

PortalHotKeyBackend::PortalHotKeyBackend(const QDBusConnection &bus)
    : m_portal(std::make_unique<vx::GlobalShortcutsPortal>(bus))
{
    QObject::connect(m_portal.get(), &vx::GlobalShortcutsPortal::activated, m_portal.get(),
        [this](const QString &identifier) {
            bool ok = false;
            // "vermilox-hotkey-7" gives 7. Without the prefix, or with a rest that is not a
            // number, ok stays false and the signal is dropped.
            const quint32 number = identifier.startsWith(ShortcutPrefix)
                ? identifier.mid(ShortcutPrefix.size()).toUInt(&ok)
                : 0;
            // A number that has been unregistered is no longer in m_combos, so a late activation
            // is ignored.
            if (ok && m_combos.contains(number) && deliver)
                deliver(number, true);
        });
    QObject::connect(m_portal.get(), &vx::GlobalShortcutsPortal::failed, m_portal.get(),
        [](const QString &message) { vx::log("Global shortcuts are not available: %@", message); });
}

PortalHotKeyBackend::~PortalHotKeyBackend() = default;

QString PortalHotKeyBackend::shortcutIdentifier(quint32 number)
{
    return ShortcutPrefix + QString::number(number);
}

QString PortalHotKeyBackend::trigger(const HotKeyCombo &combo)
{
    const QString key = vx::KeyCodes::keysymName(int(combo.keyCode()));
    if (key.isEmpty())
        return {};
    using namespace vx::ModifierFlags;
    const quint64 flags = carbonToCocoa(combo.modifiers());
    // The same keys as the X11 grab: Command is Ctrl, Option is Alt, Control is the Super key.
    QStringList parts;
    if (flags & Shift)
        parts << QStringLiteral("SHIFT");
    if (flags & Command)
        parts << QStringLiteral("CTRL");
    if (flags & Option)
        parts << QStringLiteral("ALT");
    if (flags & Control)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(u'+');
}

bool PortalHotKeyBackend::registerHotKey(quint32 number, const HotKeyCombo &combo)
{
    // Refused before the map changes, so rebind never sends a shortcut with an empty trigger.
    if (trigger(combo).isEmpty())
        return false;
    m_combos.insert(number, combo);
    // The portal's answer is not awaited: a later failure arrives as the failed signal and is only
    // logged.
    rebind();
    return true;
}

void PortalHotKeyBackend::unregisterHotKey(quint32 number)
{
    // An unknown number removes nothing and causes no new binding.
    if (m_combos.remove(number))
        rebind();
}

// Sends the complete set after each change, in order of number because QMap is sorted.
void PortalHotKeyBackend::rebind()
{
    QList<vx::GlobalShortcutsPortal::Shortcut> shortcuts;
    for (auto it = m_combos.cbegin(); it != m_combos.cend(); ++it)
        shortcuts.append({ shortcutIdentifier(it.key()),
            QObject::tr("Vermilox hot key %1").arg(it.value().description()),
            trigger(it.value()) });
    m_portal->setShortcuts(shortcuts);
}
