#pragma once

#include <cstdint>

// The bounds vxwordimport reads a file within. The Word reader library works on whatever
// bytes it is given: a damaged file can make it allocate without end, loop, read through a
// bad pointer or give up by calling exit(). Whatever it does, the program ends with status 1
// and a "reason: " line on standard error, never by a signal, so that the documents' side
// tells the person why.
namespace ProcessBounds
{

// The most address space the program may take to read a file of `fileSize` bytes. Before it
// reads anything (its libraries, the Word reader's tables) it takes some tens of megabytes; a
// file needs its bytes a few times over (its streams, the text read, the RTF written,
// pictures as hexadecimal).
constexpr std::uint64_t memoryBound(std::uint64_t fileSize)
{
    constexpr std::uint64_t Floor = std::uint64_t(1) << 30;
    constexpr std::uint64_t PerFileByte = 16;
    constexpr std::uint64_t Ceiling = std::uint64_t(4) << 30;
    return fileSize > (Ceiling - Floor) / PerFileByte ? Ceiling : Floor + fileSize * PerFileByte;
}

// Sets the bounds: the address space (memoryBound), the processor time and the time on the
// clock; a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or a bound reached ends the
// program with a reason, and so does an exit() from inside the reader before `answered`; a
// standard output closed early makes the writing fail instead of ending the program.
// Call first, before the reader is started.
void install(std::uint64_t fileSize);

// The program has its answer: an exit from now on is its own.
void answered();

// The reasons the program gives when a bound ends the reading.
inline constexpr const char *TookTooLongReason = "Reading the Word document took too long.";
inline constexpr const char *ReaderFailedReason
    = "The Word document is damaged: the Word reader failed on it.";
inline constexpr const char *OutOfMemoryReason
    = "Reading the Word document needed more memory than it may take.";

} // namespace ProcessBounds
