#pragma once

namespace vx
{

// Whether a compositing manager runs on the X display (it owns the _NET_WM_CM_S<screen>
// selection): only then does a window's clear background show what lies behind it; without one
// the clear parts are drawn black. False without an X display.
bool x11CompositingManagerRunning();

} // namespace vx
