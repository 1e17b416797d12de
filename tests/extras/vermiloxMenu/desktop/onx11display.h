#pragma once

#include <QtGlobal>

namespace menutest
{

// These programs talk to the real clipboard and keyboard, so they run on the X display when
// there is one (set before the test main picks its platform).
inline const bool onX11Display = [] {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    return true;
}();

} // namespace menutest
