#pragma once

#include "platform/x11/atspiobject.h"

#include <QList>
#include <QString>

namespace vx
{

// A key combination as an accessible menu item's key binding states it.
struct AtspiKeyBinding {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    QString key; // upper-cased: "C", "F5"

    // Every combination the text holds, in the forms toolkits write: "Ctrl+Shift+C",
    // "<Control><Shift>c", "<Primary>c", and lists "mnemonic;path;accelerator" whose parts
    // are read one by one. A part naming no key, or a mnemonic path ("<Alt>e:c"), is skipped.
    static QList<AtspiKeyBinding> parse(const QString &text);

    friend bool operator==(const AtspiKeyBinding &, const AtspiKeyBinding &) = default;
};

// The menu bar of an application's window, searched as a person reads it: each menu of the
// bar, and the submenus of its items one level deep.
class AtspiMenuBar
{
public:
    // The menu bar of the application's frame titled `windowTitle`, else of its active frame,
    // else of its first frame that has one; null when there is none.
    static AtspiObject ofApplication(const AtspiObject &application, const QString &windowTitle);
    // The first item whose key binding is Control with the key and no other modifier (with
    // `shift`: Control and Shift). Null when none is.
    static AtspiObject itemWithShortcut(const AtspiObject &menuBar, QChar key, bool shift = false);
};

} // namespace vx
