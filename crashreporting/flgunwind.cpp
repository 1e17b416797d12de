/*
 * Walks a thread's stack one caller at a time, treating all memory it reads as possibly
 * unreadable. Each step finds the image holding the pc, searches its .eh_frame_hdr for the
 * covering entry, runs the CIE's and then the FDE's instructions into a row of rules, and applies
 * that row to the cursor's registers. Frames without an entry fall back to the frame pointer
 * chain. The image list must be collected and the cursor initialised before the first step. Table
 * bytes and stack words alike come through Memory, so a bad address gives a failed step instead of
 * a fault.
 */
#include "crashreporting/flgunwind.h"

#include "crashreporting/flgelf.h"
#include "crashreporting/flgsafe.h"

#include <elf.h>

#include <cstring>

namespace
{

// A window onto memory of uncertain validity, refilled through checked copies.
class Memory
{
public:
    // Goes byte by byte, so a value may straddle two windows. On failure the bytes already copied
    // stay in `out`, and the caller must look at the result before using them.
    bool read(uintptr_t address, void *out, size_t length)
    {
        auto *bytes = static_cast<uint8_t *>(out);
        for (size_t i = 0; i < length; ++i)
            if (!byte(address + i, &bytes[i]))
                return false;
        return true;
    }

    // Serves from the window and, on a miss, refills it starting at the wanted address. The
    // distance from m_start is compared with the length, so a window near the top of the address
    // space cannot wrap the test.
    bool byte(uintptr_t address, uint8_t *out)
    {
        if (!(address >= m_start && address - m_start < m_length) && !fill(address))
            return false;
        *out = m_buffer[address - m_start];
        return true;
    }

private:
    bool fill(uintptr_t address)
    {
        // Emptied first: after a failed copy the next lookup must miss rather than return what is
        // left in the buffer.
        m_length = 0;
        // Addresses in the first page are taken for null pointers with a small offset and refused
        // without asking the kernel.
        if (address < 4096)
            return false;
        m_start = address;
        if (FLGReadMemory(reinterpret_cast<const void *>(address), m_buffer, sizeof(m_buffer))) {
            m_length = sizeof(m_buffer);
            return true;
        }
        // The window crosses into an unmapped page: take the rest of this page only.
        const size_t toPageEnd = 4096 - (address & 4095);
        if (FLGReadMemory(reinterpret_cast<const void *>(address), m_buffer, toPageEnd)) {
            m_length = toPageEnd;
            return true;
        }
        return false;
    }

    uint8_t m_buffer[512];
    uintptr_t m_start = 0;
    size_t m_length = 0;
};

// Sequential decoding of table bytes.
struct Stream {
    Memory *memory;
    uintptr_t position;
    uintptr_t end;
    // Stays false after the first failure, so a caller may decode several fields and test once;
    // values returned after a failure mean nothing.
    bool ok = true;

    // A failed stream counts as ended too, which stops the decoding loops; they must test ok
    // afterwards to tell the two cases apart.
    bool atEnd() const { return !ok || position >= end; }

    // Reads 1 to 8 little-endian bytes into the low end of a zeroed word: the bytes 34 12 give
    // 0x1234. The position moves only on success.
    uint64_t fixed(size_t length)
    {
        uint64_t value = 0;
        if (position + length > end || !memory->read(position, &value, length)) {
            ok = false;
            return 0;
        }
        position += length;
        return value;
    }
    uint8_t u8() { return uint8_t(fixed(1)); }

    // Seven bits per byte, lowest group first, the top bit meaning that more follow: 90 01 gives
    // 0x10 + (1 << 7) = 144. A failed read yields a zero byte, which ends the loop with ok
    // cleared; ten bytes without an end fail too.
    uint64_t uleb()
    {
        uint64_t value = 0;
        for (int shift = 0; shift < 64 && ok; shift += 7) {
            const uint8_t b = u8();
            value |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return value;
        }
        ok = false;
        return 0;
    }

    // As uleb, but bit 0x40 of the last byte is the sign and is extended upward: the single byte
    // 78 is 120, and or'ed with -128 it gives -8, the usual data alignment on x86-64.
    int64_t sleb()
    {
        int64_t value = 0;
        int shift = 0;
        uint8_t b = 0;
        do {
            b = u8();
            if (shift < 64)
                value |= int64_t(b & 0x7f) << shift;
            shift += 7;
        } while ((b & 0x80) && ok && shift < 70);
        if (shift < 64 && (b & 0x40))
            value |= -(int64_t(1) << shift);
        return value;
    }

    // A pointer in one of the DW_EH_PE encodings; `dataBase` is what "datarel" counts from.
    uint64_t pointer(uint8_t encoding, uintptr_t dataBase = 0)
    {
        // An omitted pointer takes up no bytes, so the position stays.
        if (encoding == 0xff) // omitted
            return 0;
        // A pc-relative value counts from the address of its own first byte, so the position is
        // kept before decoding moves it. With encoding 0x1b, a stored -0x20 at 0x5000 gives
        // 0x4fe0.
        const uintptr_t here = position;
        uint64_t value = 0;
        // The low four bits give the stored format. Signed forms are widened with their sign, so
        // that adding a base below can also go backwards.
        switch (encoding & 0x0f) {
        case 0x00:
            value = fixed(8);
            break;
        case 0x01:
            value = uleb();
            break;
        case 0x02:
            value = fixed(2);
            break;
        case 0x03:
            value = fixed(4);
            break;
        case 0x04:
            value = fixed(8);
            break;
        case 0x09:
            value = uint64_t(sleb());
            break;
        case 0x0a:
            value = uint64_t(int64_t(int16_t(fixed(2))));
            break;
        case 0x0b:
            value = uint64_t(int64_t(int32_t(fixed(4))));
            break;
        case 0x0c:
            value = fixed(8);
            break;
        default:
            ok = false;
            return 0;
        }
        switch (encoding & 0x70) {
        case 0x00:
            break;
        case 0x10:
            value += here;
            break;
        case 0x30:
            value += dataBase;
            break;
        default:
            ok = false;
            return 0; // text- and function-relative do not occur in .eh_frame
        }
        // The sum is then the address of the pointer rather than the pointer, which costs one more
        // checked load.
        if (encoding & 0x80) { // indirect
            uint64_t target = 0;
            if (!memory->read(uintptr_t(value), &target, sizeof(target)))
                ok = false;
            value = target;
        }
        return value;
    }
};

constexpr int registerCount = FLGUnwindCursor::registerCount;
#if defined(__x86_64__)
// DWARF numbers of rsp, rbp and the return address column. They differ from the processor's own
// encoding, where rsp is 4 and rbp is 5.
constexpr int spRegister = 7;
constexpr int fpRegister = 6;
constexpr int raRegister = 16;
#else
// Negative numbers switch the register-based paths off: stepByFramePointer gives up on them before
// using one as an index.
constexpr int spRegister = -1;
constexpr int fpRegister = -1;
constexpr int raRegister = -1;
#endif

// How a caller's register is found. Same has to stay the first value: stepByTables starts from a
// zeroed row and relies on its rules then being Same. Offset loads from CFA + value, while
// ValOffset is that sum itself; the two expression kinds differ in the same way.
enum class Rule : uint8_t {
    Same,
    Undefined,
    Offset,
    ValOffset,
    Register,
    Expression,
    ValExpression
};

struct RegisterRule {
    Rule rule;
    int64_t value; // offset, register number, or expression address
    uint64_t length; // expression length
};

// The rules in force at one pc: how to compute the canonical frame address (CFA), and how to get
// each register's value in the caller. It holds table data and no register contents, so plain
// assignment saves and restores it.
struct Row {
    bool cfaIsExpression;
    int cfaRegister;
    int64_t cfaOffset;
    uintptr_t cfaExpression;
    uint64_t cfaExpressionLength;
    RegisterRule rules[registerCount];
};

// What the FDEs sharing one CIE have in common. codeAlign scales location advances and dataAlign
// scales saved-register offsets; the bytes from instructions to end are the program that sets up
// the initial row.
struct Cie {
    uint64_t codeAlign;
    int64_t dataAlign;
    uint64_t returnColumn;
    uint8_t fdeEncoding;
    bool signalFrame;
    bool hasAugmentationData;
    uintptr_t instructions;
    uintptr_t end;
};

// A stream over one entry of .eh_frame (CIE or FDE), past its length field.
Stream openEntry(Memory &memory, uintptr_t address)
{
    // This provisional end only lets the length field be read; the true end is set once the length
    // is known.
    Stream s { &memory, address, address + 12 };
    uint64_t length = s.fixed(4);
    if (length == 0xffffffff) { // the 64-bit form
        s.end = address + 20;
        length = s.fixed(8);
    }
    // A zero length is the section's terminator. The ceiling of 1 MiB keeps a damaged length from
    // sending the decoder far through memory.
    if (length == 0 || length > (1u << 20))
        s.ok = false;
    s.end = s.position + length;
    return s;
}

bool parseCie(Memory &memory, uintptr_t address, Cie *cie)
{
    Stream s = openEntry(memory, address);
    if (!s.ok)
        return false;
    if (s.fixed(4) != 0) // a CIE's id is 0 in .eh_frame
        return false;
    const uint8_t version = s.u8();
    if (version != 1 && version != 3 && version != 4)
        return false;
    char augmentation[16];
    size_t n = 0;
    for (;;) {
        const char c = char(s.u8());
        // There is room for 14 letters and the terminator; a longer string is refused.
        if (!s.ok || n + 1 >= sizeof(augmentation))
            return false;
        augmentation[n++] = c;
        if (!c)
            break;
    }
    if (augmentation[0] == 'e' && augmentation[1] == 'h')
        s.fixed(8);
    if (version == 4) {
        s.u8(); // address size
        s.u8(); // segment selector size
    }
    cie->codeAlign = s.uleb();
    cie->dataAlign = s.sleb();
    // Version 1 stores the return address column as a single byte, the later versions as a uleb.
    cie->returnColumn = version == 1 ? s.u8() : s.uleb();
    cie->fdeEncoding = 0;
    cie->signalFrame = false;
    // A leading z promises a length for the augmentation data, which is what lets unknown letters
    // be passed over.
    cie->hasAugmentationData = augmentation[0] == 'z';
    if (cie->hasAugmentationData) {
        const uint64_t dataLength = s.uleb();
        const uintptr_t dataEnd = s.position + dataLength;
        for (size_t i = 1; augmentation[i] && s.ok; ++i) {
            switch (augmentation[i]) {
            case 'L':
                s.u8();
                break;
            case 'R':
                cie->fdeEncoding = s.u8();
                break;
            case 'P':
                // Clearing the indirect bit keeps pointer() from loading through the address; only
                // the bytes it consumes matter here.
                s.pointer(s.u8() & 0x7f);
                break; // skipped: the routine itself is not needed
            case 'S':
                cie->signalFrame = true;
                break;
            default:
                break; // anything else is covered by the data length
            }
        }
        s.position = dataEnd;
    }
    cie->instructions = s.position;
    cie->end = s.end;
    // A declared length may have moved the position past the entry, which ok alone does not
    // notice.
    return s.ok && s.position <= s.end;
}

// One function's entry with its own copy of the CIE. It covers pcBegin up to but not including
// pcEnd.
struct Fde {
    Cie cie;
    uint64_t pcBegin;
    uint64_t pcEnd;
    uintptr_t instructions;
    uintptr_t end;
};

bool parseFde(Memory &memory, uintptr_t address, Fde *fde)
{
    Stream s = openEntry(memory, address);
    if (!s.ok)
        return false;
    const uintptr_t idField = s.position;
    // The CIE is found by counting back from this field itself: 0x1004 stored at 0x6004 leads to
    // the CIE at 0x5000. A zero here marks the entry as a CIE, not an FDE.
    const uint32_t cieOffset = uint32_t(s.fixed(4));
    if (!s.ok || cieOffset == 0 || !parseCie(memory, idField - cieOffset, &fde->cie))
        return false;
    fde->pcBegin = s.pointer(fde->cie.fdeEncoding);
    // The size shares the format of the start address but is a plain count, so the base and
    // indirect bits are masked off.
    fde->pcEnd = fde->pcBegin + s.pointer(fde->cie.fdeEncoding & 0x0f);
    // The right side of += is evaluated first, so uleb has already moved past the length field
    // when the length is added, and the position lands after the data.
    if (fde->cie.hasAugmentationData)
        s.position += s.uleb();
    fde->instructions = s.position;
    fde->end = s.end;
    return s.ok && s.position <= s.end;
}

// The entry of .eh_frame_hdr's sorted table that covers `pc`.
bool findFde(Memory &memory, const FLGUnwindImage &image, uint64_t pc, Fde *fde)
{
    if (!image.ehFrameHdr)
        return false;
    Stream s { &memory, image.ehFrameHdr, image.ehFrameHdr + 4 };
    const uint8_t version = s.u8();
    const uint8_t frameEncoding = s.u8();
    const uint8_t countEncoding = s.u8();
    const uint8_t tableEncoding = s.u8();
    if (!s.ok || version != 1 || tableEncoding != 0x3b) // datarel sdata4, what linkers write
        return false;
    // Widened past the four header bytes to take in the two encoded fields in front of the table.
    s.end = image.ehFrameHdr + 64;
    // The address of .eh_frame is decoded only to step over it; the table leads to the entries
    // directly.
    s.pointer(frameEncoding, image.ehFrameHdr);
    const uint64_t count = s.pointer(countEncoding, image.ehFrameHdr);
    if (!s.ok || count == 0 || count > (1u << 24))
        return false;
    const uintptr_t table = s.position;
    uint64_t low = 0;
    uint64_t high = count;
    // Each table entry is two 4-byte offsets from the header, function start and FDE, sorted by
    // start. The loop keeps low at the last start not above pc: with starts 0x100, 0x200, 0x300
    // and pc at 0x250, low goes from 0 to 1, high from 3 to 2, and entry 1 is taken. The cap on
    // count bounds this at 24 probes.
    while (high - low > 1) {
        const uint64_t middle = low + (high - low) / 2;
        int32_t start = 0;
        if (!memory.read(table + middle * 8, &start, 4))
            return false;
        if (image.ehFrameHdr + int64_t(start) <= pc)
            low = middle;
        else
            high = middle;
    }
    int32_t entry[2];
    if (!memory.read(table + low * 8, entry, sizeof(entry)))
        return false;
    if (!parseFde(memory, image.ehFrameHdr + int64_t(entry[1]), fde))
        return false;
    // Entry 0 comes out even for a pc below the first start, and the nearest start may belong to a
    // function that ended before pc, so the range decides.
    return fde->pcBegin <= pc && pc < fde->pcEnd;
}

// A view of the frame being left: rules and expressions read its registers while the caller's are
// put together in a separate copy.
struct Machine {
    Memory *memory;
    const FLGUnwindCursor *cursor;

    bool registerValue(uint64_t number, uint64_t *value) const
    {
        // The number comes from the table and is checked before it is used as an index. A register
        // lost in a deeper frame fails here, so no leftover value enters a CFA.
        if (number >= uint64_t(registerCount) || !cursor->known[number])
            return false;
        *value = cursor->registers[number];
        return true;
    }

    // Evaluates a DWARF expression; `initial` is pushed first when given.
    bool evaluate(
        uintptr_t address, uint64_t length, const uint64_t *initial, uint64_t *result) const
    {
        // Fixed in size because nothing may be allocated on this path; push refuses the 65th
        // value.
        uint64_t stack[64];
        int top = 0;
        if (initial)
            stack[top++] = *initial;
        Stream s { memory, address, address + length };
        int steps = 0;
        const auto push = [&](uint64_t v) {
            if (top >= 64)
                return false;
            stack[top++] = v;
            return true;
        };
        while (!s.atEnd()) {
            // Branches can jump backwards, so this count is what ends an expression that loops.
            if (++steps > 1000)
                return false;
            const uint8_t op = s.u8();
            uint64_t a = 0;
            uint64_t b = 0;
            if (op >= 0x30 && op <= 0x4f) { // lit0..31
                if (!push(op - 0x30))
                    return false;
                continue;
            }
            if (op >= 0x50 && op <= 0x6f) { // reg0..31
                if (!registerValue(op - 0x50, &a) || !push(a))
                    return false;
                continue;
            }
            // The register number is part of the opcode and the offset follows: the bytes 77 08
            // mean register 7 plus 8, so with rsp at 0x7000 they push 0x7008.
            if (op >= 0x70 && op <= 0x8f) { // breg0..31
                const int64_t offset = s.sleb();
                if (!registerValue(op - 0x70, &a) || !push(a + uint64_t(offset)))
                    return false;
                continue;
            }
            const bool binary = (op >= 0x1a && op <= 0x1e) || op == 0x21 || op == 0x22
                || (op >= 0x24 && op <= 0x27) || (op >= 0x29 && op <= 0x2e);
            // The operands of the two-operand opcodes are popped here: b was on top, a below it.
            // Their results can be pushed unchecked, as two places have just been freed.
            if (binary) {
                if (top < 2)
                    return false;
                b = stack[--top];
                a = stack[--top];
            }
            switch (op) {
            case 0x03:
                if (!push(s.fixed(8)))
                    return false;
                break; // addr
            case 0x06: { // deref
                if (top < 1 || !memory->read(uintptr_t(stack[top - 1]), &stack[top - 1], 8))
                    return false;
                break;
            }
            case 0x08:
                if (!push(s.fixed(1)))
                    return false;
                break; // const1u
            case 0x09:
                if (!push(uint64_t(int64_t(int8_t(s.fixed(1))))))
                    return false;
                break; // const1s
            case 0x0a:
                if (!push(s.fixed(2)))
                    return false;
                break; // const2u
            case 0x0b:
                if (!push(uint64_t(int64_t(int16_t(s.fixed(2))))))
                    return false;
                break; // const2s
            case 0x0c:
                if (!push(s.fixed(4)))
                    return false;
                break; // const4u
            case 0x0d:
                if (!push(uint64_t(int64_t(int32_t(s.fixed(4))))))
                    return false;
                break; // const4s
            case 0x0e:
            case 0x0f:
                if (!push(s.fixed(8)))
                    return false;
                break; // const8u/s
            case 0x10:
                if (!push(s.uleb()))
                    return false;
                break; // constu
            case 0x11:
                if (!push(uint64_t(s.sleb())))
                    return false;
                break; // consts
            case 0x12:
                if (top < 1 || !push(stack[top - 1]))
                    return false;
                break; // dup
            case 0x13:
                if (top < 1)
                    return false;
                --top;
                break; // drop
            case 0x14:
                if (top < 2 || !push(stack[top - 2]))
                    return false;
                break; // over
            case 0x15: { // pick
                // Index 0 is the top, so pick 0 does the same as dup and pick 1 the same as over.
                const uint8_t index = s.u8();
                if (index >= top || !push(stack[top - 1 - index]))
                    return false;
                break;
            }
            case 0x16:
                if (top < 2)
                    return false;
                a = stack[top - 1];
                stack[top - 1] = stack[top - 2];
                stack[top - 2] = a;
                break;
            case 0x17: { // rot
                if (top < 3)
                    return false;
                // The top value sinks to third place and the two below it move up: 1 2 3 with 3 on
                // top becomes 3 1 2.
                a = stack[top - 1];
                stack[top - 1] = stack[top - 2];
                stack[top - 2] = stack[top - 3];
                stack[top - 3] = a;
                break;
            }
            case 0x19:
                if (top < 1)
                    return false;
                stack[top - 1] = uint64_t(int64_t(stack[top - 1]) < 0 ? -int64_t(stack[top - 1])
                                                                      : int64_t(stack[top - 1]));
                break;
            case 0x1a:
                push(a & b);
                break;
            case 0x1b:
                if (b == 0)
                    return false;
                push(uint64_t(int64_t(a) / int64_t(b)));
                break;
            case 0x1c:
                push(a - b);
                break;
            case 0x1d:
                // A zero divisor would raise a signal in the middle of crash handling, so the
                // expression fails instead.
                if (b == 0)
                    return false;
                push(a % b);
                break;
            case 0x1e:
                push(a * b);
                break;
            case 0x1f:
                if (top < 1)
                    return false;
                stack[top - 1] = uint64_t(-int64_t(stack[top - 1]));
                break;
            case 0x20:
                if (top < 1)
                    return false;
                stack[top - 1] = ~stack[top - 1];
                break;
            case 0x21:
                push(a | b);
                break;
            case 0x22:
                push(a + b);
                break;
            case 0x23:
                if (top < 1)
                    return false;
                stack[top - 1] += s.uleb();
                break; // plus_uconst
            case 0x24:
                // Shifting a 64-bit value by 64 or more is undefined in C++, so such counts give 0
                // explicitly.
                push(b < 64 ? a << b : 0);
                break;
            case 0x25:
                push(b < 64 ? a >> b : 0);
                break;
            case 0x26:
                push(b < 64 ? uint64_t(int64_t(a) >> b) : 0);
                break;
            case 0x27:
                push(a ^ b);
                break;
            case 0x29:
                // The comparison opcodes leave 1 or 0. The four ordering ones cast both sides, as
                // they compare signed values.
                push(a == b);
                break;
            case 0x2a:
                push(int64_t(a) >= int64_t(b));
                break;
            case 0x2b:
                push(int64_t(a) > int64_t(b));
                break;
            case 0x2c:
                push(int64_t(a) <= int64_t(b));
                break;
            case 0x2d:
                push(int64_t(a) < int64_t(b));
                break;
            case 0x2e:
                push(a != b);
                break;
            case 0x2f: { // skip
                const int16_t offset = int16_t(s.fixed(2));
                // Counted from the byte after the operand, and possibly negative. A target at or
                // past the end finishes the expression with the present top as its result.
                s.position += offset;
                break;
            }
            case 0x28: { // bra
                const int16_t offset = int16_t(s.fixed(2));
                if (top < 1)
                    return false;
                // The condition is popped whether or not the branch is taken.
                if (stack[--top] != 0)
                    s.position += offset;
                break;
            }
            case 0x90:
                if (!registerValue(s.uleb(), &a) || !push(a))
                    return false;
                break; // regx
            case 0x92: { // bregx
                const uint64_t number = s.uleb();
                const int64_t offset = s.sleb();
                if (!registerValue(number, &a) || !push(a + uint64_t(offset)))
                    return false;
                break;
            }
            case 0x96:
                break; // nop
            default:
                // The operand size of an unknown opcode is unknown too, so decoding cannot go on.
                return false;
            }
            if (!s.ok)
                return false;
        }
        // The opcode ranges at the top of the loop skip the check at its end, so a failed operand
        // read there is caught here. An empty stack has no result to give.
        if (!s.ok || top < 1)
            return false;
        *result = stack[top - 1];
        return true;
    }
};

// Runs call-frame instructions from `start` to `end`, stopping once the location passes `pc`.
bool runInstructions(Memory &memory, const Fde &fde, uintptr_t start, uintptr_t end, uint64_t pc,
    Row *row, const Row *initial)
{
    Stream s { &memory, start, end };
    uint64_t location = fde.pcBegin;
    Row saved[8];
    int depth = 0;
    int steps = 0;
    // Tables may name registers for which the cursor has no slot. Their rules are dropped, but the
    // operands are still consumed to keep the stream in step.
    const auto rule = [&](uint64_t number) -> RegisterRule * {
        return number < uint64_t(registerCount) ? &row->rules[number] : nullptr;
    };
    while (!s.atEnd()) {
        if (++steps > 10000)
            return false;
        const uint8_t op = s.u8();
        // The top two bits select three compact forms with an operand in the low six; when they
        // are 00, the whole byte is the opcode.
        const uint8_t high = op & 0xc0;
        const uint8_t low = op & 0x3f;
        uint64_t delta = 0;
        if (high == 0x40) {
            delta = low;
        } else if (high == 0x80) {
            // Offsets are stored divided by the data alignment: with -8, the bytes 86 02 say that
            // register 6 was saved at CFA - 16.
            const int64_t offset = int64_t(s.uleb()) * fde.cie.dataAlign;
            if (RegisterRule *r = rule(low))
                *r = { Rule::Offset, offset, 0 };
            continue;
        } else if (high == 0xc0) {
            // Restore goes back to the rule the CIE set up. While the CIE's own program runs there
            // is no such row yet, and Same stands in for it.
            if (RegisterRule *r = rule(low))
                *r = initial ? initial->rules[low] : RegisterRule { Rule::Same, 0, 0 };
            continue;
        } else {
            switch (op) {
            case 0x00:
                break;
            case 0x01:
                location = s.pointer(fde.cie.fdeEncoding);
                break;
            case 0x02:
                delta = s.fixed(1);
                break;
            case 0x03:
                delta = s.fixed(2);
                break;
            case 0x04:
                delta = s.fixed(4);
                break;
            case 0x05:
            case 0x11:
            case 0x2f: {
                const uint64_t number = s.uleb();
                int64_t offset = op == 0x11 ? s.sleb() : int64_t(s.uleb());
                // The operand is stored without a sign that the opcode implies, hence the
                // negation: 2 with an alignment of -8 becomes +16.
                if (op == 0x2f)
                    offset = -offset;
                if (RegisterRule *r = rule(number))
                    *r = { Rule::Offset, offset * fde.cie.dataAlign, 0 };
                break;
            }
            case 0x06: {
                const uint64_t number = s.uleb();
                if (RegisterRule *r = rule(number))
                    *r = initial ? initial->rules[number] : RegisterRule { Rule::Same, 0, 0 };
                break;
            }
            case 0x07:
                if (RegisterRule *r = rule(s.uleb()))
                    *r = { Rule::Undefined, 0, 0 };
                break;
            case 0x08:
                if (RegisterRule *r = rule(s.uleb()))
                    *r = { Rule::Same, 0, 0 };
                break;
            case 0x09: {
                const uint64_t number = s.uleb();
                const uint64_t other = s.uleb();
                if (RegisterRule *r = rule(number))
                    *r = { Rule::Register, int64_t(other), 0 };
                break;
            }
            case 0x0a:
                // A ninth nested remember fails the entry rather than writing past the saved rows.
                if (depth >= 8)
                    return false;
                saved[depth++] = *row;
                break;
            case 0x0b:
                // Compilers bracket epilogues with remember/restore and expect the CFA rule
                // back too, as the GNU unwinder does.
                if (depth <= 0)
                    return false;
                *row = saved[--depth];
                break;
            case 0x0c:
                // This form takes its offset unscaled, whereas 0x12 below reads a signed one and
                // multiplies it by the data alignment.
                row->cfaIsExpression = false;
                row->cfaRegister = int(s.uleb());
                row->cfaOffset = int64_t(s.uleb());
                break;
            case 0x12:
                row->cfaIsExpression = false;
                row->cfaRegister = int(s.uleb());
                row->cfaOffset = s.sleb() * fde.cie.dataAlign;
                break;
            case 0x0d:
                // The offset in force is kept, as when a prologue has copied rsp to rbp and the
                // CFA is the same distance from either.
                row->cfaIsExpression = false;
                row->cfaRegister = int(s.uleb());
                break;
            case 0x0e:
                row->cfaOffset = int64_t(s.uleb());
                break;
            case 0x13:
                row->cfaOffset = s.sleb() * fde.cie.dataAlign;
                break;
            case 0x0f: {
                row->cfaIsExpression = true;
                row->cfaExpressionLength = s.uleb();
                // Only noted, not evaluated: a later instruction may replace it before pc is
                // reached, and this function has no register values.
                row->cfaExpression = s.position;
                s.position += row->cfaExpressionLength;
                break;
            }
            case 0x10:
            case 0x16: {
                const uint64_t number = s.uleb();
                // Read before the rule is stored, because the expression starts right after its
                // length.
                const uint64_t length = s.uleb();
                if (RegisterRule *r = rule(number))
                    *r = { op == 0x10 ? Rule::Expression : Rule::ValExpression, int64_t(s.position),
                        length };
                s.position += length;
                break;
            }
            case 0x14:
            case 0x15: {
                const uint64_t number = s.uleb();
                const int64_t offset
                    = (op == 0x14 ? int64_t(s.uleb()) : s.sleb()) * fde.cie.dataAlign;
                if (RegisterRule *r = rule(number))
                    *r = { Rule::ValOffset, offset, 0 };
                break;
            }
            case 0x2e:
                s.uleb();
                break; // GNU_args_size
            default:
                return false;
            }
        }
        // A row holds from its location up to the next one, so the run stops when an advance
        // passes pc, before the rules that follow it apply. With pcBegin 0x1000, codeAlign 1,
        // advances of 1 and 3 and pc 0x1003, the second reaches 0x1004, and what was set after the
        // first stays in force.
        if (delta) {
            location += delta * fde.cie.codeAlign;
            if (location > pc)
                break;
        }
    }
    return s.ok;
}

// Whether the instruction ending just before `address` is a call (direct, or through a
// register or memory), so `address` is a return address.
bool followsCall(Memory &memory, uint64_t address)
{
    uint8_t code[8];
    if (address < sizeof(code)
        || !memory.read(uintptr_t(address - sizeof(code)), code, sizeof(code)))
        return false;
    // at(1) is the last byte before the address, so at(n) is the first byte of an instruction n
    // bytes long.
    const auto at = [&code](int back) { return code[sizeof(code) - back]; };
    // Opcode ff is this kind of call only when the middle three bits of its second byte are 2; the
    // top two bits give the addressing mode. In ff d0, a call through rax, d0 & 38 is 10 and the
    // mode is 3.
    const auto indirect
        = [](uint8_t modrm, int mod) { return (modrm & 0x38) == 0x10 && (modrm >> 6) == mod; };
    return at(5) == 0xe8 // call rel32
        || (at(2) == 0xff && indirect(at(1), 3)) // call reg
        || (at(2) == 0xff && indirect(at(1), 0)) // call [reg]
        || (at(3) == 0xff && indirect(at(2), 1)) // call [reg+disp8]
        || (at(4) == 0xff && indirect(at(3), 1)) // call [reg+index+disp8]
        || (at(6) == 0xff
            && (at(5) == 0x15 || indirect(at(5), 2))) // call [rip+disp32], [reg+disp32]
        || (at(7) == 0xff && indirect(at(6), 2)); // call [reg+index+disp32]
}

// A frame whose canonical frame address is reckoned from the frame pointer, in a walk that
// began without one (a thread seen from outside knows only its stack pointer): the frame
// pointer is found on the stack. The functions below this frame left it as it was, so it points
// at this frame's saved frame pointer, above the stack pointer, and the return address beside
// it lies in an image right after a call. The nearest such place is taken.
bool recoverFramePointer(Memory &memory, const FLGUnwindImages *images,
    const FLGUnwindCursor &cursor, const Row &row, int ra, uint64_t *framePointer)
{
#if defined(__x86_64__)
    const RegisterRule &returnRule = row.rules[ra];
    // The return address is located from a guessed CFA, which takes a rule of the form CFA +
    // offset.
    if (!images || !cursor.known[spRegister] || returnRule.rule != Rule::Offset)
        return false;
    // One page in steps of 8 bytes, so at most 512 places are tried.
    constexpr uint64_t scanLimit = 4096;
    const uint64_t sp = cursor.registers[spRegister];
    for (uint64_t fp = sp; fp < sp + scanLimit; fp += 8) {
        // With the usual CFA of rbp + 16 and the return address at CFA - 8, a candidate at 0x7000
        // is judged by the word at 0x7008.
        const uint64_t cfa = fp + uint64_t(row.cfaOffset);
        uint64_t saved = 0;
        uint64_t returnAddress = 0;
        if (!memory.read(uintptr_t(fp), &saved, 8)
            || !memory.read(uintptr_t(cfa + uint64_t(returnRule.value)), &returnAddress, 8))
            return false;
        // A saved value of zero is accepted as the end of the chain. Many stack words are larger
        // than their own address by chance, so the word beside them must also pass as a return
        // address.
        if ((saved == 0 || saved > fp) && FLGUnwindFindImage(images, uintptr_t(returnAddress))
            && followsCall(memory, returnAddress)) {
            *framePointer = fp;
            return true;
        }
    }
#else
    (void)memory;
    (void)images;
    (void)cursor;
    (void)row;
    (void)ra;
    (void)framePointer;
#endif
    return false;
}

bool stepByTables(Memory &memory, const FLGUnwindImage &image, const FLGUnwindImages *images,
    FLGUnwindCursor *cursor)
{
#if defined(__x86_64__)
    // When a call is a function's last instruction, its return address already belongs to the next
    // function, so one byte less is looked up. An interrupted pc is exact and stays, or a fault on
    // a function's first instruction would find its neighbour.
    const uint64_t lookup = cursor->exactPc ? cursor->pc : cursor->pc - 1;
    Fde fde;
    if (!findFde(memory, image, lookup, &fde) || fde.cie.returnColumn >= uint64_t(registerCount))
        return false;
    Row row {};
    row.cfaRegister = spRegister;
    // The CIE's program describes the state at function entry and has to run whole, hence the
    // highest possible pc.
    if (!runInstructions(
            memory, fde, fde.cie.instructions, fde.cie.end, ~uint64_t(0), &row, nullptr))
        return false;
    const Row initial = row;
    if (!runInstructions(memory, fde, fde.instructions, fde.end, lookup, &row, &initial))
        return false;

    // This is the case of walks begun with FLGUnwindInitFromStack. The value found goes into the
    // cursor because Machine reads it from there for the CFA.
    if (!row.cfaIsExpression && row.cfaRegister == fpRegister && fpRegister >= 0
        && !cursor->known[fpRegister]) {
        uint64_t fp = 0;
        if (!recoverFramePointer(memory, images, *cursor, row, int(fde.cie.returnColumn), &fp))
            return false;
        cursor->registers[fpRegister] = fp;
        cursor->known[fpRegister] = true;
    }

    const Machine machine { &memory, cursor };
    uint64_t cfa = 0;
    if (row.cfaIsExpression) {
        if (!machine.evaluate(row.cfaExpression, row.cfaExpressionLength, nullptr, &cfa))
            return false;
    } else {
        uint64_t base = 0;
        if (row.cfaRegister < 0 || !machine.registerValue(uint64_t(row.cfaRegister), &base))
            return false;
        cfa = base + uint64_t(row.cfaOffset);
    }

    // Built beside the cursor: a rule may refer to a register that an earlier turn of the loop has
    // replaced, and a failed rule must leave the cursor at its present frame.
    FLGUnwindCursor next = *cursor;
    for (int i = 0; i < registerCount; ++i) {
        const RegisterRule &r = row.rules[i];
        uint64_t value = 0;
        switch (r.rule) {
        case Rule::Same:
            // The copy already holds the value and its known flag.
            continue;
        case Rule::Undefined:
            next.known[i] = false;
            continue;
        case Rule::Offset:
            if (!memory.read(uintptr_t(cfa + uint64_t(r.value)), &value, 8))
                return false;
            break;
        case Rule::ValOffset:
            value = cfa + uint64_t(r.value);
            break;
        case Rule::Register:
            if (!machine.registerValue(uint64_t(r.value), &value))
                return false;
            break;
        case Rule::Expression:
        case Rule::ValExpression:
            // The CFA is on the expression's stack when it starts. ValExpression takes the outcome
            // as the value, Expression as the address to load the value from.
            if (!machine.evaluate(uintptr_t(r.value), r.length, &cfa, &value))
                return false;
            if (r.rule == Rule::Expression && !memory.read(uintptr_t(value), &value, 8))
                return false;
            break;
        }
        next.registers[i] = value;
        next.known[i] = true;
    }
    const int ra = int(fde.cie.returnColumn);
    // A return address rule still at Same names no place to load from and would only repeat the
    // present frame's.
    if (!next.known[ra] || row.rules[ra].rule == Rule::Same)
        return false; // the outermost frame (its return address is undefined)
    // On x86-64 the CFA is the caller's stack pointer once the call has returned, and it replaces
    // whatever the loop stored for that register.
    next.registers[spRegister] = cfa;
    next.known[spRegister] = true;
    next.pc = next.registers[ra];
    // After a signal trampoline the pc is where the thread was interrupted.
    next.exactPc = fde.cie.signalFrame;
    // Signal frames are exempt, since a handler may run on an alternate stack that lies above the
    // interrupted one.
    if (!fde.cie.signalFrame && cfa <= cursor->registers[spRegister])
        return false; // the stack would not grow back: a loop
    *cursor = next;
    return true;
#else
    (void)memory;
    (void)image;
    (void)cursor;
    return false;
#endif
}

// Follows the two words a standard prologue leaves: the caller's frame pointer at fp and the
// return address at fp + 8. It needs no tables, but holds only for code that keeps rbp as its
// frame pointer.
bool stepByFramePointer(Memory &memory, FLGUnwindCursor *cursor)
{
    if (fpRegister < 0 || !cursor->known[fpRegister])
        return false;
    const uint64_t fp = cursor->registers[fpRegister];
    uint64_t record[2];
    if (fp < 4096 || !memory.read(uintptr_t(fp), record, sizeof(record)))
        return false;
    // Callers' frames lie higher on the stack, so a saved pointer at or below this one would make
    // the walk loop. Zero is let through as the mark of the last link.
    if (record[1] < 4096 || (record[0] != 0 && record[0] <= fp))
        return false;
    cursor->registers[fpRegister] = record[0];
    // After a zero the next step has no frame pointer to follow, so the chain ends there.
    cursor->known[fpRegister] = record[0] != 0;
    // Past both words: with fp at 0x7000 the caller's stack pointer is 0x7010.
    cursor->registers[spRegister] = fp + 16;
    cursor->pc = record[1];
    cursor->registers[raRegister] = record[1];
    cursor->exactPc = false;
    return true;
}

} // namespace

// Has to run before the first step, since steps search this list alone. The callback captures
// nothing and gets the list through its context. Images past the capacity or that cannot be
// inspected are left out, and frames in them have to rely on the frame pointer.
void FLGUnwindSafeCollectImages(FLGUnwindImages *images, uintptr_t mainHeader)
{
    images->count = 0;
    FLGElfSafeWalkImages(
        mainHeader,
        [](const FLGLinkMapEntry &entry, void *context) {
            auto *list = static_cast<FLGUnwindImages *>(context);
            if (list->count >= FLGUnwindImages::capacity || !entry.header)
                return;
            FLGImageInfo info {};
            if (!FLGElfSafeInspectImage(entry.header, &info) || info.size == 0)
                return;
            list->images[list->count++]
                = { info.header, info.header + info.size, info.bias, info.ehFrameHdr };
        },
        images);
}

// Takes the first match in a linear scan, with the end address outside the image. Null also serves
// as the answer that a stack word is no known code address.
const FLGUnwindImage *FLGUnwindFindImage(const FLGUnwindImages *images, uintptr_t address)
{
    for (size_t i = 0; i < images->count; ++i)
        if (images->images[i].start <= address && address < images->images[i].end)
            return &images->images[i];
    return nullptr;
}

void FLGUnwindInit(FLGUnwindCursor *cursor, const FLGThreadRegisters &registers)
{
    // This zeroes the frame count as well, by which FLGUnwindSafeStep recognises its first step.
    std::memset(cursor, 0, sizeof(*cursor));
    cursor->pc = registers.pc;
    cursor->exactPc = true;
#if defined(__x86_64__)
    // DWARF numbering against the signal context's order.
    const int order[16] = { REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI, REG_RBP, REG_RSP,
        REG_R8, REG_R9, REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15 };
    // order[i] is the place of DWARF register i in the signal context: 1 is rdx and 7 is rsp, so
    // the list must keep exactly this order.
    for (int i = 0; i < 16; ++i) {
        cursor->registers[i] = registers.general[order[i]];
        cursor->known[i] = true;
    }
    cursor->registers[raRegister] = registers.pc;
    cursor->known[raRegister] = true;
#else
    (void)registers;
#endif
}

// For a thread of which only the pc and stack pointer are known. Rules that need another register
// fail until a step has recovered it from the stack.
void FLGUnwindInitFromStack(FLGUnwindCursor *cursor, uint64_t pc, uint64_t sp)
{
    std::memset(cursor, 0, sizeof(*cursor));
    cursor->pc = pc;
    cursor->exactPc = true;
#if defined(__x86_64__)
    cursor->registers[spRegister] = sp;
    cursor->known[spRegister] = true;
    cursor->registers[raRegister] = pc;
    cursor->known[raRegister] = true;
#else
    (void)sp;
#endif
}

// Moves the cursor from a frame to its caller; false ends the walk. The unwind tables are tried
// first, then the frame pointer.
bool FLGUnwindSafeStep(FLGUnwindCursor *cursor, const FLGUnwindImages *images)
{
    Memory memory;
    ++cursor->frames;
    const FLGUnwindImage *image = FLGUnwindFindImage(images, uintptr_t(cursor->pc));
#if defined(__x86_64__)
    if (!image && cursor->frames == 1) {
        // A call through a bad pointer: the return address is still on top of the stack.
        uint64_t returnAddress = 0;
        const uint64_t sp = cursor->registers[spRegister];
        if (memory.read(uintptr_t(sp), &returnAddress, 8)
            && FLGUnwindFindImage(images, uintptr_t(returnAddress))) {
            // The called address never ran a prologue, so the return address is all the call has
            // pushed, and the caller's stack pointer lies 8 bytes above it.
            cursor->registers[spRegister] = sp + 8;
            cursor->pc = returnAddress;
            cursor->registers[raRegister] = returnAddress;
            cursor->exactPc = false;
            return true;
        }
    }
#endif
    // A caller's pc in the first page is no code address and ends the walk although the step
    // itself succeeded.
    if (image && stepByTables(memory, *image, images, cursor))
        return cursor->pc >= 4096;
    // Only a frame without tables falls back to its frame pointer; a frame whose tables say it
    // is the outermost one ends the walk.
    if (image && image->ehFrameHdr) {
        // The entry is looked up again to learn why the table step failed: if one covers the pc
        // the walk is over, otherwise the frame pointer gets its turn.
        Fde fde;
        const uint64_t lookup = cursor->exactPc ? cursor->pc : cursor->pc - 1;
        if (findFde(memory, *image, lookup, &fde))
            return false;
    }
    // Also the way out of a pc in no listed image, as long as the code there keeps a frame
    // pointer.
    return stepByFramePointer(memory, cursor);
}
