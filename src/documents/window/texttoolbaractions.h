#pragma once

#include <QColor>
#include <QFont>

#include <functional>
#include <optional>

class DocumentToolbarItem;
class QWidget;
class VXTextView;

// What the toolbar items of every text window (documents and the clipboard workspace) do
// alike, by their command word: "clipboard" (cut, copy, paste, copyall), "undo", "redo",
// "findpanel", "find" (nothing), "speak" (Alt held: stop), "fonts", "colors", "spell",
// "cceditor", "editgroups" and "customize". Each window handles the rest ("print", "clean", ...)
// itself.
namespace TextToolbarActions
{

using FontChooser = std::function<std::optional<QFont>(const QFont &current, QWidget *parent)>;
using ColorChooser = std::function<std::optional<QColor>(const QColor &current, QWidget *parent)>;

// Carries out the item on the view; false when its command word is the window's own. The
// modifiers held are asked of the keyboard.
bool perform(const DocumentToolbarItem *item, VXTextView *view);
bool perform(const DocumentToolbarItem *item, VXTextView *view, Qt::KeyboardModifiers modifiers);

// The font and colour panels of "fonts" and "colors" (and of the Font menu): what is chosen
// applies to the selection, or to what is typed next.
void showFontPanel(VXTextView *view);
void showColorPanel(VXTextView *view);

// How "fonts" and "colors" ask the user (null: Qt's font and colour dialogs).
void setFontChooser(FontChooser chooser);
void setColorChooser(ColorChooser chooser);

// Calls an invokable method of the application delegate ("editCustomCleaners",
// "editCustomGroups"); logs when there is none to ask.
void sendToApplicationDelegate(const char *method);

} // namespace TextToolbarActions
