#pragma once

#include "extras/vermiloxMenu/ptkeycombo.h"

#include <QString>

#include <functional>

// One hot key of the application: its name, its combination and what pressing it does.
// The hot-key centre fills in the registration while the hot key is registered.
class PTHotKey
{
public:
    using Action = std::function<void(PTHotKey *)>;

    PTHotKey(const QString &identifier, const PTKeyCombo &combo);

    QString identifier() const { return m_identifier; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    PTKeyCombo keyCombo() const { return m_keyCombo; }
    void setKeyCombo(const PTKeyCombo &combo) { m_keyCombo = combo; }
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
    PTKeyCombo m_keyCombo;
    Action m_action;
    quint32 m_carbonHotKeyID = 0;
};
