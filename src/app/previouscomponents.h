#pragma once

#include <QStringList>

// Files that older generations of the suite left behind, named (with "~", "$XDG_DATA_HOME" or
// "$XDG_CONFIG_HOME" at the start) in the resource "previous_components.plist". The user can
// move them to the trash.
namespace PreviousComponents
{

inline const QString ListResource = QStringLiteral("previous_components");

// The listed paths, expanded.
QStringList componentList();
// Whether any listed path exists.
bool installed();
// Asks whether to remove them now: true for "Now", false for "Later".
bool showAlert();
// Moves every listed path that exists to the trash and logs each one removed. True only when
// none of them is left.
bool removeNow();
// The maintenance command: when something is installed, asks and removes it; then tells the
// user whether everything went, or that nothing was found.
void laterCheckAndRemove();

} // namespace PreviousComponents
