#include "platform/core/largepages.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace vx
{

namespace
{

    constexpr const char *TunablesVariable = "GLIBC_TUNABLES";
    constexpr const char *LargePagesSetting = "glibc.malloc.hugetlb=1";
    constexpr const char *SelfLink = "/proc/self/exe";
    constexpr const char DeletedSuffix[] = " (deleted)";

    // The program's own file by its real name: a process takes its name (what ps, top and
    // pgrep show) from the file it was started from, and started through the /proc link it
    // would be called "exe". False when the file is gone (replaced by an update) or
    // cannot be named.
    bool ownPath(char (&path)[PATH_MAX])
    {
        const ssize_t length = ::readlink(SelfLink, path, sizeof path - 1);
        if (length <= 0)
            return false;
        path[length] = '\0';
        const size_t suffix = sizeof DeletedSuffix - 1;
        if (size_t(length) > suffix && std::strcmp(path + length - suffix, DeletedSuffix) == 0)
            return false;
        return ::access(path, X_OK) == 0;
    }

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
    char path[PATH_MAX];
    if (!ownPath(path))
        return; // better the program that runs than a stranger's or a nameless one
    ::execv(path, argv);
    // Not started again: this process goes on with small pages, its children get large ones.
}

} // namespace vx
