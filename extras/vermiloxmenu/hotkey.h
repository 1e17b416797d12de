#pragma once

#include "extras/vermiloxmenu/hotkeycombo.h"

#include <QString>

#include <functional>

// One hot key of the application: its name, its combination and what pressing it does.
// The hot-key centre fills in the registration while the hot key is registered.
class HotKey
{
public:
    using Action = std::function<void(HotKey *)>;

    HotKey(const QString &identifier, const HotKeyCombo &combo);

    QString identifier() const { return m_identifier; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    HotKeyCombo keyCombo() const { return m_keyCombo; }
    void setKeyCombo(const HotKeyCombo &combo) { m_keyCombo = combo; }
    // Sent with the hot key when it is pressed.
    void setAction(Action action) { m_action = std::move(action); }
    void invoke();

    // 0 when not registered.
    quint32 carbonHotKeyID() const { return m_carbonHotKeyID; }
    void setCarbonHotKeyID(quint32 number) { m_carbonHotKeyID = number; }

    // "<PTHotKey: identifier, combination>".
    QString description() const;

private:
    QString m_identifier;
    QString m_name;
    HotKeyCombo m_keyCombo;
    Action m_action;
    quint32 m_carbonHotKeyID = 0;
};
