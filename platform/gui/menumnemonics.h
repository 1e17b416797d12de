#pragma once

#include <QSet>
#include <QString>

class QMenuBar;

namespace vx
{

// The mnemonic letter of a menu text (lower case), or a null QChar for none. A doubled "&&" is a
// shown "&", never a mark; the text after a tab (a key's name) is not looked at.
QChar menuMnemonic(const QString &text);

// The text with a mnemonic mark before a letter not among `taken` (lower case): the first letter
// of a word if one is free, else any free letter. A text that already has a mnemonic, or has no
// free letter, comes back as it is.
QString withMenuMnemonic(const QString &text, const QSet<QChar> &taken);

// Gives every item of every menu and submenu of the bar a mnemonic of its own within its menu
// while that menu shows, so a keyboard reaches each item by one letter. An item that has one
// keeps it; a user's name keeps its "&&". Only the text shown changes: when the menu hides, each
// item gets its text back, so code reading text() sees what it set. Menus added to the bar or
// to a menu later get them too. Installing twice adds nothing.
void giveMenuMnemonics(QMenuBar *menuBar);

} // namespace vx
