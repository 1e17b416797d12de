/*
 * Runs the hot key's action with the hot key itself as argument; without an action, invoking does
 * nothing.
 */
#include "extras/vermiloxMenu/pthotkey.h"

PTHotKey::PTHotKey(const QString &identifier, const PTKeyCombo &combo)
    : m_identifier(identifier)
    , m_keyCombo(combo)
{
}

void PTHotKey::invoke()
{
    if (m_action)
        m_action(this);
}

QString PTHotKey::description() const
{
    return QStringLiteral("<PTHotKey: %1, %2>").arg(m_identifier, m_keyCombo.description());
}
