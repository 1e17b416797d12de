#pragma once

class QWidget;

namespace vx
{

// The keys that close a window as they close a dialog: Escape that no control inside took (an
// open pop-up, a cell being edited) and the desktop's close key (Ctrl+W). Every window of the
// suite takes them through here. A window whose menus already have a Close command with Ctrl+W
// takes only Escape here, so that the key runs one command. Installing twice adds nothing.
void closeOnEscape(QWidget *window);
void closeOnEscapeAndCloseKey(QWidget *window);

} // namespace vx
