#pragma once

#include "src/app/appcomponents.h"

// Installs the shell's own windows: the batch cleaner and the preferences among the components'
// windows, and the cleaner picker that scripting and Services requests show. Only for a process with widgets.
void installShellWindows(AppComponents &components);
