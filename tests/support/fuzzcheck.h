#pragma once
// For the fuzz targets: a broken invariant must stop the run where the fuzzer sees it, in
// every build (an assert would vanish under NDEBUG).

#include <cstdlib>

namespace vxtest
{

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace vxtest
