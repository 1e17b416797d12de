#include "platform/core/largepages.h"

#include <cstdlib>

#include <unistd.h>

namespace vx
{

namespace
{

    constexpr const char *TunablesVariable = "GLIBC_TUNABLES";
    constexpr const char *LargePagesSetting = "glibc.malloc.hugetlb=1";

} // namespace

void askForLargePages()
{
    if (!std::getenv(TunablesVariable))
        ::setenv(TunablesVariable, LargePagesSetting, 1);
}

void restartWithLargePages(char **argv)
{
    if (std::getenv(TunablesVariable))
        return;
    askForLargePages();
    ::execv("/proc/self/exe", argv);
    // Not started again: this process goes on with small pages, its children get large ones.
}

} // namespace vx
