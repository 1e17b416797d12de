/*
 * Carves blocks for the crash context out of one page-guarded mapping, so that running past a
 * region faults instead of spilling into its neighbour. Creation maps the regions and puts the
 * allocator's own header at the start of the read-only one, allocation moves a cursor forward, and
 * protection seals the read-only region, header included. Read-only blocks must therefore be
 * allocated and filled before the protect call, after which new requests go to malloc.
 */
#include "crashreporting/flgallocator.h"

#include "crashreporting/flghost.h"
#include "crashreporting/flgsafe.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <sys/mman.h>

namespace
{

// With 4096-byte pages, 5000 gives 8192 and so does 4096; 0 gives 0, which puts the first two
// guard pages side by side.
size_t writableRegionSize(size_t size, size_t page)
{
    // One page more than the whole pages needed, also for an exact multiple.
    return size == 0 ? 0 : (size / page + 1) * page;
}

void *allocateFromRegion(FLGAllocatorRegion *region, size_t size)
{
    // Rounded so that every block is suitably aligned for any structure placed in it.
    size = (size + 15) & ~size_t(15);
    // The cursor is a plain integer in the header structure and is treated as atomic here, so that
    // threads allocating together get separate blocks.
    auto *cursor = reinterpret_cast<std::atomic<uintptr_t> *>(&region->cursor);
    uintptr_t current = cursor->load();
    for (;;) {
        const uintptr_t next = current + size;
        // A block may end exactly at the region's end. When it does not fit, the cursor stays
        // where it is, so a smaller request can still succeed later.
        if (next > region->start + region->size) {
            FLGSafeLogToStderr(
                "[Allocator] Unable to allocate sufficient memory, falling back to malloc\n");
            return malloc(size);
        }
        // A failed exchange reloads current from the cursor, and the loop works out next again
        // from there.
        if (cursor->compare_exchange_weak(current, next, std::memory_order_seq_cst))
            return reinterpret_cast<void *>(current);
    }
}

} // namespace

static_assert(
    sizeof(FLGAllocator) <= 64 + 8, "the allocator header is carved from the read-only region");

FLGAllocator *FLGAllocatorCreate(size_t writableSize, size_t readonlySize)
{
    const size_t page = FLGHostGetPageSize();
    const size_t writable = writableRegionSize(writableSize, page);
    const size_t readonly = ((readonlySize + sizeof(FLGAllocator)) / page + 1) * page;
    const size_t total = page + writable + page + readonly + page;

    void *base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        FLGSafeLogErrno("[Allocator] Mapping failed", -1, errno);
        return nullptr;
    }
    auto *bytes = static_cast<uint8_t *>(base);
    if (mprotect(bytes, page, PROT_NONE) != 0) {
        FLGSafeLogErrno("[Allocator] First guard protection failed", -1, errno);
        munmap(base, total);
        return nullptr;
    }
    if (mprotect(bytes + page + writable, page, PROT_NONE) != 0) {
        FLGSafeLogErrno("[Allocator] Middle guard protection failed", -1, errno);
        munmap(base, total);
        return nullptr;
    }
    if (mprotect(bytes + total - page, page, PROT_NONE) != 0) {
        FLGSafeLogErrno("[Allocator] Last guard protection failed", -1, errno);
        munmap(base, total);
        return nullptr;
    }

    const uintptr_t readonlyStart = reinterpret_cast<uintptr_t>(bytes + 2 * page + writable);
    auto *allocator = reinterpret_cast<FLGAllocator *>(readonlyStart);
    allocator->base = base;
    allocator->isProtected = 0;
    allocator->writable = { writable, reinterpret_cast<uintptr_t>(bytes + page),
        reinterpret_cast<uintptr_t>(bytes + page) };
    // The header takes 72 bytes on a 64-bit system, rounded up to 80, so the first block starts on
    // a 16-byte boundary behind it.
    allocator->readonly
        = { readonly, readonlyStart, readonlyStart + ((sizeof(FLGAllocator) + 15) & ~size_t(15)) };
    allocator->mappingSize = total;
    return allocator;
}

void *FLGAllocatorSafeAllocate(FLGAllocator *allocator, size_t size, int type)
{
    if (!allocator) {
        FLGSafeLogToStderr("[Allocator] Allocator invalid, falling back to malloc\n");
        return malloc(size);
    }
    if (allocator->isProtected) {
        FLGSafeLogToStderr("[Allocator] Allocator already protected, falling back to malloc\n");
        return malloc(size);
    }
    switch (type) {
    case FLGAllocationTypeWritable:
        return allocateFromRegion(&allocator->writable, size);
    case FLGAllocationTypeReadonly:
        return allocateFromRegion(&allocator->readonly, size);
    default:
        return nullptr;
    }
}

bool FLGAllocatorProtect(FLGAllocator *allocator)
{
    if (!allocator)
        return false;
    if (allocator->isProtected)
        return true;
    // Set before the mprotect call because the flag lies in the region being sealed; writing it
    // afterwards would fault.
    allocator->isProtected = 1;
    return mprotect(reinterpret_cast<void *>(allocator->readonly.start), allocator->readonly.size,
               PROT_READ)
        == 0;
}

void FLGAllocatorFree(FLGAllocator *allocator, void *pointer)
{
    if (!allocator)
        free(pointer);
}

void FLGAllocatorDestroy(FLGAllocator *allocator)
{
    if (allocator)
        munmap(allocator->base, allocator->mappingSize);
}
