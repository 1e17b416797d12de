#pragma once

// Walking a thread's stack at crash time, one frame after another.
//
// The suite itself keeps frame pointers, but the system libraries a thread spends most of its
// time in (the C library, GLib, Qt) are built without them, and a walk by frame pointers alone
// stops at the first such frame. Every image carries call-frame tables in `.eh_frame` (C++
// needs them for exceptions), indexed by `.eh_frame_hdr`, so each frame is unwound from those
// tables when its image has an entry for the address, and by its frame pointer otherwise.
//
// Why our own reader and not a general unwinding library: the crash path must not take locks
// or touch memory without the kernel's checked copy. The libraries at hand find tables through
// `dl_iterate_phdr`, which takes the dynamic linker's lock (held, possibly, by a thread now
// suspended for the crash), and read stack and table memory directly, so a corrupt stack
// faults inside the handler. This reader finds images in a list taken once at crash time from
// the linker's map, reads every byte through `FLGReadMemory`, keeps all of its state in the
// caller's storage and understands what compilers emit for x86-64: the call-frame instructions
// of DWARF 4/5 and the expression operators used for PLT entries, realigned stacks and signal
// trampolines. Elsewhere the walk uses frame pointers only.

#include "crashreporting/flgprocess.h"

#include <cstddef>
#include <cstdint>

struct FLGUnwindImage {
    uintptr_t start; // lowest loaded address (the ELF header)
    uintptr_t end; // end of the highest loaded segment
    uintptr_t bias; // load bias: runtime address = bias + file address
    uintptr_t ehFrameHdr; // runtime address of .eh_frame_hdr, 0 when the image has none
};

struct FLGUnwindImages {
    static constexpr size_t capacity = 1024;
    FLGUnwindImage images[capacity];
    size_t count;
};

// Fills `images` from the dynamic linker's map (checked reads only). `mainHeader` is where
// the main program's ELF header lies.
void FLGUnwindSafeCollectImages(FLGUnwindImages *images, uintptr_t mainHeader);

// The image holding `address`, or null.
const FLGUnwindImage *FLGUnwindFindImage(const FLGUnwindImages *images, uintptr_t address);

// The registers the walk tracks, by DWARF number (x86-64: rax, rdx, rcx, rbx, rsi, rdi, rbp,
// rsp, r8 to r15, return address).
struct FLGUnwindCursor {
    static constexpr int registerCount = 17;
    uint64_t registers[registerCount];
    bool known[registerCount];
    uint64_t pc;
    bool exactPc; // the pc is where the thread stood, not a return address
    int frames;
};

void FLGUnwindInit(FLGUnwindCursor *cursor, const FLGThreadRegisters &registers);
// A cursor that knows only where the thread stands and its stack pointer (a thread seen from
// outside, waiting in the kernel): the walk goes by the call-frame tables alone until a frame
// restores the frame pointer.
void FLGUnwindInitFromStack(FLGUnwindCursor *cursor, uint64_t pc, uint64_t sp);

// Moves the cursor to the caller's frame; false at the end of the stack or when the caller
// cannot be found.
bool FLGUnwindSafeStep(FLGUnwindCursor *cursor, const FLGUnwindImages *images);
