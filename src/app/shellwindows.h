#pragma once

#include "src/app/appcomponents.h"

// Installs the shell's own windows: the batch cleaner, the preferences and the cleaner editor
// among the components' windows (with the editor's handling of cleaner files and of the quit),
// and the cleaner picker that scripting and Services requests show. Only for a process with
// widgets.
void installShellWindows(AppComponents &components);
