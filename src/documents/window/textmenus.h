#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>

#include <utility>

class QMenuBar;
class VXTextView;

// The menus a window around a text view shares with the others: document windows and the
// clipboard workspace build their menu bars from these.
namespace TextMenus
{

// Adds an item with an object name (tests and the toolbar find items by it) and a shortcut.
template <typename Slot>
QAction *addItem(
    QMenu *menu, const char *name, const QString &title, const QKeySequence &shortcut, Slot &&slot)
{
    QAction *action = menu->addAction(title);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    QObject::connect(action, &QAction::triggered, menu, std::forward<Slot>(slot));
    return action;
}

// Puts new top-level menus right after the File menu, in the order they are made (at the end
// when there is no File menu or nothing follows it).
class MenuBarInserter
{
public:
    MenuBarInserter(QMenuBar *bar, QMenu *file);
    QMenu *addMenu(const QString &title, const QString &objectName);

private:
    QMenuBar *m_bar;
    QAction *m_before = nullptr;
};

// The Edit menu of a text view: Undo and Redo named after what they would undo or redo (such
// as "Undo UPPERCASE") and enabled as the view allows, Cut, Copy, Paste, Select All, the
// Find submenu, the Spelling and Substitutions submenus and the Speech submenu.
QMenu *addEditMenu(MenuBarInserter &menus, VXTextView *view);
// The Spelling submenu (the spelling window, checking while typing, correcting) and the
// Substitutions submenu (smart copy and paste, quotes, dashes, links) of the view.
void addTextCheckingMenus(QMenu *edit, VXTextView *view);

// The Font submenu (Show Fonts, Bold, Italic, Underline, Bigger, Smaller, Show Colors) and
// the Text submenu (Align Left, Center, Justify, Align Right) of rich text. Each applies to
// the selection, or to what is typed next, as one undo step; in plain text they are disabled
// and their keys only beep.
void addFontAndTextMenus(QMenu *format, VXTextView *view);

// The item that shows and hides the text view's ruler ("Show Ruler" / "Hide Ruler"), enabled
// while the view uses a ruler (rich text).
QAction *addRulerItem(QMenu *menu, VXTextView *view);

} // namespace TextMenus
