/*
 * Calls the hot key's action with the hot key itself, or does nothing when no action is set.
 */
#include "extras/vermiloxmenu/hotkey.h"

HotKey::HotKey(const QString &identifier, const HotKeyCombo &combo)
    : m_identifier(identifier)
    , m_keyCombo(combo)
{
}

void HotKey::invoke()
{
    if (m_action)
        m_action(this);
}

QString HotKey::description() const
{
    return QStringLiteral("<PTHotKey: %1, %2>").arg(m_identifier, m_keyCombo.description());
}
