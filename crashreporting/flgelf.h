#pragma once

// ELF facts about the executable and the loaded images: the build-id stands for an image's
// uuid (its first 16 bytes); an image spans from its ELF header to the end of its highest
// loaded segment, so every address of its code and data falls inside it.

#include <cstddef>
#include <cstdint>

struct FLGImageInfo {
    uintptr_t header; // address of the ELF header in memory
    uint64_t size; // from the header to the end of the highest loaded segment
    uintptr_t bias; // runtime address = bias + address in the file
    uintptr_t ehFrameHdr; // runtime address of .eh_frame_hdr, 0 when there is none
    uint8_t uuid[16];
    bool hasUUID;
};

// Inspects an image in memory through checked copies only (crash-safe). `header` is where
// its ELF header is mapped. False when no ELF header can be read there.
bool FLGElfSafeInspectImage(uintptr_t header, FLGImageInfo *info);

// Calls `visit` for every image of the dynamic linker's list, in list order, reading every
// node through checked copies (crash-safe); a node that cannot be read ends the walk. The
// main program's node has no usable header address of its own: `mainHeader` stands in for
// it. Returns the number of nodes visited.
struct FLGLinkMapEntry {
    uintptr_t header;
    const char *path; // in the process's memory; may be unreadable
    size_t index;
};
size_t FLGElfSafeWalkImages(
    uintptr_t mainHeader, void (*visit)(const FLGLinkMapEntry &, void *), void *context);

// Where the main program's ELF header is mapped.
uintptr_t FLGElfMainHeader();

// Architecture name of an ELF machine number ("x86_64", "i386", "arm64", "armv7"), else
// "unknown".
const char *FLGElfArchitectureName(uint16_t machine);

// A read-only view of an executable file on disk. Files shorter than 16 bytes, non-regular
// files and files that are not ELF are refused.
struct FLGElfFile {
    int fd = -1;
    size_t size = 0;
    const uint8_t *bytes = nullptr;
};

bool FLGElfFileInitWithPath(FLGElfFile *file, const char *path);
void FLGElfFileDestroy(FLGElfFile *file);
uint16_t FLGElfFileMachine(const FLGElfFile *file);
// The build-id's first 16 bytes (zero-padded when shorter).
bool FLGElfFileGetUUID(const FLGElfFile *file, uint8_t uuid[16]);
// The minimum kernel version of the GNU ABI tag note, packed as X << 16 | Y << 8 | Z; 0 when
// the file has none.
uint32_t FLGElfFileGetMinimumOSVersion(const FLGElfFile *file);

// The function or object symbol of the file that covers `fileAddress` (an address as the
// file's program headers count them), from .symtab when the file has one and from .dynsym
// otherwise too; `name` points into the mapping. False when no symbol covers the address.
bool FLGElfFileSymbolForAddress(
    const FLGElfFile *file, uint64_t fileAddress, const char **name, uint64_t *start);
// The file address of the byte `offset` bytes past the image's ELF header.
uint64_t FLGElfFileAddressOfHeaderOffset(const FLGElfFile *file, uint64_t offset);
