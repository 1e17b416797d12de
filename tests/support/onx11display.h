#pragma once

#include <QtGlobal>

namespace vxtest
{

// Makes the test program run on the X display when there is one, whatever platform the
// environment names: call it before the application object exists (from a namespace-scope
// initialiser, ahead of the test main). False without a display.
inline bool useX11Display()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    return true;
}

} // namespace vxtest
