#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One system-wide keyboard shortcut: a key code with modifiers in the hot-key form.
struct SymbolicHotKey {
    bool enabled = true;
    qint64 code = -1;
    quint64 carbonModifiers = 0;

    friend bool operator==(const SymbolicHotKey &, const SymbolicHotKey &) = default;
};

// The desktop's system-wide keyboard shortcuts, as far as they can be read: KDE's global
// shortcuts ("kglobalshortcutsrc" in the user's configuration folder) and GNOME's key bindings
// (window manager, shell, media keys and the user's custom bindings, through gsettings).
// Shortcuts whose key has no virtual key code are left out.
class SystemShortcuts
{
public:
    // What the desktop holds now; empty, logged once per process, when nothing can be read.
    static QList<SymbolicHotKey> symbolicHotKeys();

    // Replaces the desktop as the source (tests); an empty function restores it.
    using Source = std::function<QList<SymbolicHotKey>()>;
    static void setSource(Source source);

    // Readers of the two settings formats.
    static QList<SymbolicHotKey> fromKdeGlobalShortcuts(const QByteArray &contents);
    // Lines "schema key value" as "gsettings list-recursively" prints them; every quoted
    // accelerator of a value counts.
    static QList<SymbolicHotKey> fromGSettingsListing(const QString &listing);
    // A GTK accelerator such as "<Primary><Shift>q" or "<Super>Home".
    static std::optional<SymbolicHotKey> fromGtkAccelerator(const QString &accelerator);
    // A Qt key sequence in portable text such as "Meta+E" or "Ctrl+Alt+F1".
    static std::optional<SymbolicHotKey> fromPortableKeySequence(const QString &sequence);
};
