#pragma once

#include <cstddef>
#include <cstdint>

// A guarded region allocator: one private anonymous mapping laid out as guard page, writable
// region, guard page, read-only region, guard page. Memory is bump-allocated without locks and
// never returned; protecting the allocator makes the read-only region read-only, so the crash
// context cannot be scribbled on by a corrupt process.
struct FLGAllocatorRegion {
    uint64_t size;
    uintptr_t start;
    uintptr_t cursor;
};

struct FLGAllocator {
    void *base;
    uint8_t isProtected;
    uint8_t padding[7];
    FLGAllocatorRegion writable;
    FLGAllocatorRegion readonly;
    uint64_t mappingSize;
};

enum FLGAllocationType : int { FLGAllocationTypeReadonly = 0, FLGAllocationTypeWritable = 1 };

// Nothing when the mapping or a guard page fails (then every allocation falls back to the heap).
FLGAllocator *FLGAllocatorCreate(size_t writableSize, size_t readonlySize);
void *FLGAllocatorSafeAllocate(FLGAllocator *allocator, size_t size, int type);
bool FLGAllocatorProtect(FLGAllocator *allocator);
// Frees only heap memory handed out without an allocator; region memory is never returned.
void FLGAllocatorFree(FLGAllocator *allocator, void *pointer);
// Releases the whole mapping (tests only; the crash context lives as long as the process).
void FLGAllocatorDestroy(FLGAllocator *allocator);
