#pragma once

#include <QString>

namespace vx
{

// A user's name (a cleaner's, a group's) as the text of a menu item, a menu or a button. Qt
// reads a single "&" in such a text as the mark of a keyboard mnemonic and hides it, so every
// "&" is doubled to show as itself: "Zap & Trim" stays "Zap & Trim".
inline QString menuText(const QString &name)
{
    QString text = name;
    return text.replace(u'&', QStringLiteral("&&"));
}

// The name back from a text made by menuText().
inline QString nameFromMenuText(const QString &text)
{
    QString name = text;
    return name.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace vx
