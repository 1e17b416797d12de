#pragma once

#include "tests/support/onx11display.h"

namespace menutest
{

// These programs talk to the real clipboard and keyboard, so they run on the X display when
// there is one (set before the test main picks its platform).
inline const bool onX11Display = vxtest::useX11Display();

} // namespace menutest
