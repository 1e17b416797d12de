#pragma once

// Texts of many megabytes pass through the engine, and on small (4 KB) memory pages the faults
// of touching that much fresh memory cost more than the cleaning. The C library gives large
// allocations large pages when the environment asks for it as a program starts. A user's own
// setting of the C library's tunables is always left as it is.
namespace vx
{

// Asks for large pages in the environment, for the programs this one starts.
void askForLargePages();

// Starts this program again, once, with large pages asked for; returns only when it does not
// (they were asked for already, a user's setting stands, or the program cannot be started).
void restartWithLargePages(char **argv);

} // namespace vx
