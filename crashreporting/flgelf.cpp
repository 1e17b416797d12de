/*
 * Reads ELF images in two forms: those mapped into the running process and those stored on disk.
 * FLGElfSafeInspectImage and FLGElfSafeWalkImages copy each structure with FLGReadMemory before
 * looking at it, so a bad address ends in false or a short walk. For files, FLGElfFileInitWithPath
 * maps the whole file and checks its header; the other FLGElfFile functions then read that mapping
 * until FLGElfFileDestroy releases it. Both forms share one build-id search, which gets its bytes
 * through a reader passed in by the caller.
 */
#include "crashreporting/flgelf.h"

#include "crashreporting/flgsafe.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace
{

// Rounds up to a multiple of 4, the padding of the name and descriptor in a note: 5 becomes 8, 4
// stays 4.
size_t align4(size_t value)
{
    return (value + 3) & ~size_t(3);
}

// Scans a block of ELF notes for the GNU build-id; `read` copies bytes out of the block.
template <typename Reader> bool findBuildId(Reader read, size_t length, uint8_t uuid[16])
{
    size_t offset = 0;
    while (offset + sizeof(Elf64_Nhdr) <= length) {
        Elf64_Nhdr note;
        if (!read(offset, &note, sizeof(note)))
            return false;
        // A note is a 12-byte header, the padded name and the padded descriptor. With a 4-byte
        // name and a 20-byte build-id at offset 0, the name is at 12, the descriptor at 16 and the
        // next note at 36.
        const size_t nameOffset = offset + sizeof(note);
        const size_t descOffset = nameOffset + align4(note.n_namesz);
        const size_t next = descOffset + align4(note.n_descsz);
        // The sizes come from the image itself: a note that runs past the block, or an end that
        // does not move forward, stops the search.
        if (next > length || next <= offset)
            return false;
        char name[4] = {};
        // The four bytes compared include the terminating zero, so a longer name that merely
        // begins with GNU does not match.
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && read(nameOffset, name, 4)
            && std::memcmp(name, "GNU", 4) == 0 && note.n_descsz > 0) {
            std::memset(uuid, 0, 16);
            // Only the first 16 bytes are kept, so a 20-byte id loses its last 4; a shorter one is
            // filled up with the zeros set above.
            return read(descOffset, uuid, note.n_descsz < 16 ? note.n_descsz : 16);
        }
        offset = next;
    }
    return false;
}

} // namespace

// The result is reset first, so after a false return it holds the given header and otherwise
// zeros. A program header that cannot be read later on ends the pass but not the call, which then
// returns true with what was found.
bool FLGElfSafeInspectImage(uintptr_t header, FLGImageInfo *info)
{
    info->header = header;
    info->size = 0;
    info->bias = 0;
    info->ehFrameHdr = 0;
    info->hasUUID = false;
    std::memset(info->uuid, 0, sizeof(info->uuid));

    Elf64_Ehdr ehdr;
    if (!FLGReadMemory(reinterpret_cast<const void *>(header), &ehdr, sizeof(ehdr))
        || std::memcmp(ehdr.e_ident, ELFMAG, SELFMAG) != 0 || ehdr.e_ident[EI_CLASS] != ELFCLASS64)
        return false;

    // The load bias: the header sits at the start of the lowest loadable segment.
    uintptr_t bias = header;
    bool biasKnown = false;
    const uintptr_t phdrs = header + ehdr.e_phoff;
    // The first pass only finds the load bias, and the second uses it to turn linked addresses
    // into real ones. One pass would depend on a loadable segment coming before the others.
    for (int pass = 0; pass < 2; ++pass) {
        // The count comes from the image being inspected, so it is capped at 256.
        for (uint16_t i = 0; i < ehdr.e_phnum && i < 256; ++i) {
            Elf64_Phdr phdr;
            if (!FLGReadMemory(reinterpret_cast<const void *>(phdrs + i * sizeof(Elf64_Phdr)),
                    &phdr, sizeof(phdr)))
                break;
            if (pass == 0) {
                if (phdr.p_type == PT_LOAD && !biasKnown) {
                    // p_vaddr - p_offset is the linked address of file offset 0, where the header
                    // is. A program linked at 0x400000 and loaded there has bias 0; a library
                    // linked at 0 has its header address as bias.
                    bias = header - (phdr.p_vaddr - phdr.p_offset);
                    biasKnown = true;
                }
                continue;
            }
            // The size reaches from the header to the highest segment end. With bias equal to the
            // header, a segment at 0x3000 of 0x1500 bytes gives 0x4500.
            if (phdr.p_type == PT_LOAD && bias + phdr.p_vaddr + phdr.p_memsz > header + info->size)
                info->size = bias + phdr.p_vaddr + phdr.p_memsz - header;
            if (phdr.p_type == PT_GNU_EH_FRAME)
                info->ehFrameHdr = bias + phdr.p_vaddr;
            if (phdr.p_type == PT_NOTE && !info->hasUUID) {
                const uintptr_t notes = bias + phdr.p_vaddr;
                auto read = [notes](size_t offset, void *out, size_t length) {
                    return FLGReadMemory(
                        reinterpret_cast<const void *>(notes + offset), out, length);
                };
                info->hasUUID = findBuildId(read, phdr.p_memsz, info->uuid);
            }
        }
    }
    info->bias = bias;
    return true;
}

// Visits the dynamic linker's list in its own order and returns how many entries were visited. The
// limit of 4096 ends a list that loops back on itself. The path in each entry still points into
// the linker's memory, so a visitor must copy it with care.
size_t FLGElfSafeWalkImages(
    uintptr_t mainHeader, void (*visit)(const FLGLinkMapEntry &, void *), void *context)
{
    r_debug debug;
    if (!FLGReadMemory(&_r_debug, &debug, sizeof(debug)))
        return 0;
    const link_map *node = debug.r_map;
    size_t index = 0;
    while (node && index < 4096) {
        link_map copy;
        if (!FLGReadMemory(node, &copy, sizeof(copy)))
            break;
        // l_addr is the load bias, which equals the header address for a library linked at 0.
        FLGLinkMapEntry entry { static_cast<uintptr_t>(copy.l_addr), copy.l_name, index };
        // The first node is the main program; its l_addr is only the load bias.
        if (index == 0)
            entry.header = mainHeader;
        visit(entry, context);
        node = copy.l_next;
        ++index;
    }
    return index;
}

// The kernel passes the address of the program headers, and PT_PHDR tells where they were linked;
// the difference is the bias. Headers at 0x555555554040 linked at 0x40 give 0x555555554000.
// Without PT_PHDR the bias stays 0, which fits a program linked at a fixed address.
uintptr_t FLGElfMainHeader()
{
    const uintptr_t phdr = getauxval(AT_PHDR);
    const size_t count = getauxval(AT_PHNUM);
    if (!phdr)
        return 0;
    const auto *phdrs = reinterpret_cast<const Elf64_Phdr *>(phdr);
    uintptr_t bias = 0;
    for (size_t i = 0; i < count; ++i)
        if (phdrs[i].p_type == PT_PHDR)
            bias = phdr - phdrs[i].p_vaddr;
    for (size_t i = 0; i < count; ++i)
        if (phdrs[i].p_type == PT_LOAD)
            return bias + phdrs[i].p_vaddr - phdrs[i].p_offset;
    return 0;
}

const char *FLGElfArchitectureName(uint16_t machine)
{
    switch (machine) {
    case EM_X86_64:
        return "x86_64";
    case EM_386:
        return "i386";
    case EM_AARCH64:
        return "arm64";
    case EM_ARM:
        return "armv7";
    default:
        return "unknown";
    }
}

// After success the caller owns the mapping and the descriptor and must call FLGElfFileDestroy.
// After a failure nothing is left open.
bool FLGElfFileInitWithPath(FLGElfFile *file, const char *path)
{
    *file = FLGElfFile {};
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 16) {
        close(fd);
        return false;
    }
    void *bytes = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes == MAP_FAILED) {
        close(fd);
        return false;
    }
    // The fields are set before the header is checked, so that a rejected file can be released by
    // FLGElfFileDestroy.
    file->fd = fd;
    file->size = static_cast<size_t>(info.st_size);
    file->bytes = static_cast<const uint8_t *>(bytes);
    const auto *ehdr = reinterpret_cast<const Elf64_Ehdr *>(file->bytes);
    if (file->size < sizeof(Elf64_Ehdr) || std::memcmp(ehdr->e_ident, ELFMAG, SELFMAG) != 0
        || ehdr->e_ident[EI_CLASS] != ELFCLASS64
        || ehdr->e_phoff + size_t(ehdr->e_phnum) * sizeof(Elf64_Phdr) > file->size) {
        FLGElfFileDestroy(file);
        return false;
    }
    return true;
}

// Names returned by FLGElfFileSymbolForAddress point into the mapping and are invalid after this.
void FLGElfFileDestroy(FLGElfFile *file)
{
    if (file->bytes)
        munmap(const_cast<uint8_t *>(file->bytes), file->size);
    if (file->fd >= 0)
        close(file->fd);
    *file = FLGElfFile {};
}

// Gives 0 without a mapped file, which FLGElfArchitectureName turns into "unknown".
uint16_t FLGElfFileMachine(const FLGElfFile *file)
{
    return file->bytes ? reinterpret_cast<const Elf64_Ehdr *>(file->bytes)->e_machine : 0;
}

namespace
{

// Hands each note segment to `visit` until it returns true. A segment that runs past the file is
// cut at its end: at offset 900 with 200 bytes in a 1000-byte file, the length is 100.
template <typename Visit> void forEachNoteSegment(const FLGElfFile *file, Visit visit)
{
    if (!file->bytes)
        return;
    const auto *ehdr = reinterpret_cast<const Elf64_Ehdr *>(file->bytes);
    const auto *phdrs = reinterpret_cast<const Elf64_Phdr *>(file->bytes + ehdr->e_phoff);
    for (uint16_t i = 0; i < ehdr->e_phnum; ++i) {
        if (phdrs[i].p_type != PT_NOTE || phdrs[i].p_offset >= file->size)
            continue;
        const size_t length = phdrs[i].p_filesz < file->size - phdrs[i].p_offset
            ? phdrs[i].p_filesz
            : file->size - phdrs[i].p_offset;
        if (visit(file->bytes + phdrs[i].p_offset, length))
            return;
    }
}

} // namespace

// uuid is written only once a matching note is reached; otherwise the caller's bytes stay as they
// were.
bool FLGElfFileGetUUID(const FLGElfFile *file, uint8_t uuid[16])
{
    bool found = false;
    forEachNoteSegment(file, [&](const uint8_t *notes, size_t length) {
        auto read = [notes, length](size_t offset, void *out, size_t count) {
            if (offset + count > length)
                return false;
            std::memcpy(out, notes + offset, count);
            return true;
        };
        found = findBuildId(read, length, uuid);
        return found;
    });
    return found;
}

// Packs the version of the ABI note into one number: 3.2.0 becomes 0x30200. Minor and patch keep 8
// bits each, and 0 means that no such note was found.
uint32_t FLGElfFileGetMinimumOSVersion(const FLGElfFile *file)
{
    uint32_t version = 0;
    forEachNoteSegment(file, [&](const uint8_t *notes, size_t length) {
        size_t offset = 0;
        while (offset + sizeof(Elf64_Nhdr) <= length) {
            Elf64_Nhdr note;
            std::memcpy(&note, notes + offset, sizeof(note));
            const size_t descOffset = offset + sizeof(note) + align4(note.n_namesz);
            const size_t next = descOffset + align4(note.n_descsz);
            if (next > length)
                break;
            if (note.n_type == NT_GNU_ABI_TAG && note.n_namesz == 4
                && std::memcmp(notes + offset + sizeof(note), "GNU", 4) == 0
                && note.n_descsz >= 16) {
                uint32_t words[4];
                std::memcpy(words, notes + descOffset, sizeof(words));
                // words[0] is the operating system (0 = Linux), then major, minor, patch.
                version = (words[1] << 16) | ((words[2] & 0xff) << 8) | (words[3] & 0xff);
                return true;
            }
            offset = next;
        }
        return false;
    });
    return version;
}

// Converts an offset from the image's header into its linked address by way of the first loadable
// segment: linked at 0x400000 with file offset 0, 0x1234 becomes 0x401234. Without a file or such
// a segment the offset comes back unchanged.
uint64_t FLGElfFileAddressOfHeaderOffset(const FLGElfFile *file, uint64_t offset)
{
    if (!file->bytes)
        return offset;
    const auto *ehdr = reinterpret_cast<const Elf64_Ehdr *>(file->bytes);
    const auto *phdrs = reinterpret_cast<const Elf64_Phdr *>(file->bytes + ehdr->e_phoff);
    for (uint16_t i = 0; i < ehdr->e_phnum; ++i)
        if (phdrs[i].p_type == PT_LOAD)
            return phdrs[i].p_vaddr - phdrs[i].p_offset + offset;
    return offset;
}

bool FLGElfFileSymbolForAddress(
    const FLGElfFile *file, uint64_t fileAddress, const char **name, uint64_t *start)
{
    if (!file->bytes)
        return false;
    const auto *ehdr = reinterpret_cast<const Elf64_Ehdr *>(file->bytes);
    if (ehdr->e_shentsize != sizeof(Elf64_Shdr) || ehdr->e_shoff == 0
        || ehdr->e_shoff + size_t(ehdr->e_shnum) * sizeof(Elf64_Shdr) > file->size)
        return false;
    const auto *sections = reinterpret_cast<const Elf64_Shdr *>(file->bytes + ehdr->e_shoff);
    // The full symbol table is searched first; the dynamic one, which stripped files still carry,
    // is used only if that gives no name.
    for (const uint32_t kind : { uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM) }) {
        const Elf64_Sym *best = nullptr;
        const char *bestStrings = nullptr;
        size_t bestStringsSize = 0;
        for (uint16_t i = 0; i < ehdr->e_shnum; ++i) {
            const Elf64_Shdr &table = sections[i];
            if (table.sh_type != kind || table.sh_link >= ehdr->e_shnum
                || table.sh_entsize != sizeof(Elf64_Sym)
                || table.sh_offset + table.sh_size > file->size)
                continue;
            const Elf64_Shdr &strings = sections[table.sh_link];
            if (strings.sh_offset + strings.sh_size > file->size)
                continue;
            const auto *symbols
                = reinterpret_cast<const Elf64_Sym *>(file->bytes + table.sh_offset);
            const size_t count = table.sh_size / sizeof(Elf64_Sym);
            for (size_t j = 0; j < count; ++j) {
                const Elf64_Sym &symbol = symbols[j];
                const unsigned type = ELF64_ST_TYPE(symbol.st_info);
                if ((type != STT_FUNC && type != STT_OBJECT && type != STT_GNU_IFUNC)
                    || symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0
                    || symbol.st_name >= strings.sh_size)
                    continue;
                // A symbol of size 0 counts as one byte long, so it matches only its exact
                // address.
                const uint64_t size = symbol.st_size ? symbol.st_size : 1;
                // With one symbol at 0x1000 of size 0x100 and another at 0x1040 of size 0x20,
                // address 0x1050 lies in both and goes to the second, while 0x1080 goes to the
                // first.
                if (symbol.st_value > fileAddress || fileAddress - symbol.st_value >= size)
                    continue;
                // The innermost (latest starting) symbol wins; a global beats a local alias.
                if (!best || symbol.st_value > best->st_value
                    || (symbol.st_value == best->st_value
                        && ELF64_ST_BIND(symbol.st_info) == STB_GLOBAL)) {
                    best = &symbol;
                    bestStrings = reinterpret_cast<const char *>(file->bytes + strings.sh_offset);
                    bestStringsSize = strings.sh_size;
                }
            }
        }
        // The name must end inside its string table, since the caller gets a plain pointer; if it
        // does not, the next kind of table is tried.
        if (best && std::memchr(bestStrings + best->st_name, 0, bestStringsSize - best->st_name)) {
            *name = bestStrings + best->st_name;
            *start = best->st_value;
            return true;
        }
    }
    return false;
}
