/*
 * Finds word boundaries in a text that is edited from its end towards its start, without
 * rebuilding the text after each edit. replace cuts the head at the edit and stores the
 * replacement and the rest as pieces of the tail; ICU reads head and tail through a custom UText
 * served by the spliced functions. wordAt attaches that UText to the break iterator again after a
 * change. Only pointers are kept, so the characters of the original and of every replacement must
 * stay alive and unchanged while the finder is in use.
 */
#include "common/findreplace/backwardeditwordfinder.h"

#include "platform/core/error.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <vector>

namespace
{

// The current text as ICU reads it: the head, then the edited pieces. Pieces are kept from the
// end of the text backwards, each with the number of units that follow it, so putting a piece
// in front moves nothing.
struct SplicedText {
    struct Piece {
        const UChar *units;
        int64_t length;
        int64_t fromEnd; // units after the piece's end
        int64_t startFromEnd() const { return fromEnd + length; }
    };

    const UChar *head = nullptr;
    int64_t headLength = 0;
    std::vector<Piece> tail; // the last piece of the text first
    int64_t tailLength = 0;

    int64_t length() const { return headLength + tailLength; }

    void prepend(const UChar *units, int64_t count)
    {
        // Skipping empty pieces keeps startFromEnd() strictly rising along the tail, the order the
        // binary searches rely on.
        if (count <= 0)
            return;
        tail.push_back({ units, count, tailLength });
        tailLength += count;
    }

    // Points the UText at the chunk that holds index (forward: [start, limit); backward:
    // (start, limit]). Only called with 0 <= index <= length() and a non-empty text.
    void setChunk(UText *ut, int64_t index, bool forward) const
    {
        const UChar *units = head;
        int64_t start = 0;
        int64_t count = headLength;
        const bool inHead = headLength > 0 && (forward ? index < headLength : index <= headLength);
        if (!inHead && !tail.empty()) {
            // With a head of 4 units followed by pieces of 2 and 3, index 6 is a border and d is
            // 3. Forward takes the 3-unit piece, which starts at 6; backward takes the 2-unit
            // piece, which ends there.
            const int64_t d = length() - index;
            auto it = forward ? std::lower_bound(tail.begin(), tail.end(), d,
                          [](const Piece &p, int64_t v) { return p.startFromEnd() < v; })
                              : std::upper_bound(tail.begin(), tail.end(), d,
                                  [](int64_t v, const Piece &p) { return v < p.startFromEnd(); });
            if (it == tail.end())
                it = std::prev(tail.end()); // the first piece, when the head is empty
            units = it->units;
            count = it->length;
            start = length() - it->startFromEnd();
        }
        ut->chunkContents = units;
        ut->chunkLength = int32_t(count);
        ut->chunkNativeStart = start;
        ut->chunkNativeLimit = start + count;
        // Native indexes count UTF-16 units, the same as chunk offsets, so the direct mapping
        // holds for the whole chunk.
        ut->nativeIndexingLimit = int32_t(count);
        ut->chunkOffset = int32_t(std::clamp<int64_t>(index - start, 0, count));
    }

    // Needs 0 <= index < length(); the search does not check for an index behind the last unit.
    UChar unitAt(int64_t index) const
    {
        if (index < headLength)
            return head[index];
        const int64_t d = length() - index;
        auto it = std::lower_bound(tail.begin(), tail.end(), d,
            [](const Piece &p, int64_t v) { return p.startFromEnd() < v; });
        return it->units[index - (length() - it->startFromEnd())];
    }
};

const SplicedText &textOf(const UText *ut)
{
    return *static_cast<const SplicedText *>(ut->context);
}

UText *splicedClone(UText *dest, const UText *src, UBool deep, UErrorCode *status)
{
    if (U_FAILURE(*status))
        return dest;
    // A clone shares the pieces through context; a deep one would need its own copy of them and is
    // refused.
    if (deep) {
        *status = U_UNSUPPORTED_ERROR;
        return dest;
    }
    dest = utext_setup(dest, 0, status);
    if (U_FAILURE(*status))
        return dest;
    dest->providerProperties = src->providerProperties;
    dest->chunkNativeLimit = src->chunkNativeLimit;
    dest->nativeIndexingLimit = src->nativeIndexingLimit;
    dest->chunkNativeStart = src->chunkNativeStart;
    dest->chunkOffset = src->chunkOffset;
    dest->chunkLength = src->chunkLength;
    dest->chunkContents = src->chunkContents;
    dest->pFuncs = src->pFuncs;
    dest->context = src->context;
    return dest;
}

int64_t splicedLength(UText *ut)
{
    return textOf(ut).length();
}

UBool splicedAccess(UText *ut, int64_t index, UBool forward)
{
    const SplicedText &text = textOf(ut);
    const int64_t length = text.length();
    if (length == 0) {
        ut->chunkContents = text.head;
        ut->chunkLength = ut->chunkOffset = ut->nativeIndexingLimit = 0;
        ut->chunkNativeStart = ut->chunkNativeLimit = 0;
        return false;
    }
    index = std::clamp<int64_t>(index, 0, length);
    // At either end there is nothing to read in the asked direction. The chunk on the other side
    // is loaded all the same, so the iteration can turn back from there, and false reports the
    // end.
    if (forward ? index >= length : index <= 0) {
        text.setChunk(ut, index, !forward);
        return false;
    }
    text.setChunk(ut, index, forward);
    return true;
}

int32_t splicedExtract(
    UText *ut, int64_t start, int64_t limit, UChar *dest, int32_t capacity, UErrorCode *status)
{
    if (U_FAILURE(*status))
        return 0;
    if (capacity < 0 || (dest == nullptr && capacity > 0) || start > limit) {
        *status = U_ILLEGAL_ARGUMENT_ERROR;
        return 0;
    }
    const SplicedText &text = textOf(ut);
    start = std::clamp<int64_t>(start, 0, text.length());
    limit = std::clamp<int64_t>(limit, 0, text.length());
    // The full length, even when dest is smaller: 5 units into a capacity of 3 write 3, return 5
    // and set the overflow status.
    const int32_t count = int32_t(limit - start);
    for (int32_t i = 0; i < std::min(count, capacity); ++i)
        dest[i] = text.unitAt(start + i);
    splicedAccess(ut, limit, true);
    if (count < capacity)
        dest[count] = 0;
    else if (count == capacity)
        *status = U_STRING_NOT_TERMINATED_WARNING;
    else
        *status = U_BUFFER_OVERFLOW_ERROR;
    return count;
}

int64_t splicedMapOffsetToNative(const UText *ut)
{
    return ut->chunkNativeStart + ut->chunkOffset;
}

int32_t splicedMapNativeIndexToUTF16(const UText *ut, int64_t index)
{
    return int32_t(index - ut->chunkNativeStart);
}

void splicedClose(UText *) { }

const UTextFuncs splicedFuncs = {
    sizeof(UTextFuncs),
    0,
    0,
    0,
    splicedClone,
    splicedLength,
    splicedAccess,
    splicedExtract,
    nullptr, // replace: read only
    nullptr, // copy: read only
    splicedMapOffsetToNative,
    splicedMapNativeIndexToUTF16,
    splicedClose,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

// utext holds the address of text, so a State must stay where it was created; the finder reaches
// it through a pointer.
struct BackwardEditWordFinder::State {
    SplicedText text;
    UText utext = UTEXT_INITIALIZER;
    UBreakIterator *words = nullptr;
    bool textChanged = true;

    ~State()
    {
        if (words)
            ubrk_close(words);
        utext_close(&utext);
    }
};

BackwardEditWordFinder::BackwardEditWordFinder(const QString &original)
    : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    s.text.head = reinterpret_cast<const UChar *>(original.utf16());
    s.text.headLength = original.size();
    UErrorCode status = U_ZERO_ERROR;
    utext_setup(&s.utext, 0, &status);
    s.utext.pFuncs = &splicedFuncs;
    s.utext.context = &s.text;
    // Each chunk points at the caller's units, not at a buffer refilled by the next access, so
    // earlier chunks stay readable.
    s.utext.providerProperties = 1 << UTEXT_PROVIDER_STABLE_CHUNKS;
    s.words = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
    if (U_FAILURE(status))
        throw vx::Exception(vx::InternalInconsistencyException,
            QStringLiteral("Word boundaries are not available: %1")
                .arg(QString::fromLatin1(u_errorName(status))));
}

BackwardEditWordFinder::~BackwardEditWordFinder() = default;

qsizetype BackwardEditWordFinder::length() const
{
    return qsizetype(m_state->text.length());
}

vx::Range BackwardEditWordFinder::wordAt(qsizetype index)
{
    State &s = *m_state;
    if (index >= s.text.length())
        return { index, 0 };
    if (s.textChanged) {
        UErrorCode status = U_ZERO_ERROR;
        // ICU takes a shallow clone of the UText with its current chunk, so a changed text has to
        // be set again before the iterator is asked.
        ubrk_setUText(s.words, &s.utext, &status);
        s.textChanged = false;
    }
    // The first boundary after index and the one before that enclose index. In "ab cd", index 3
    // gives 5 and 3, so {3, 2}; index 2 gives the blank, {2, 1}.
    const int32_t end = ubrk_following(s.words, int32_t(index));
    if (end == UBRK_DONE)
        return { index, 0 };
    const int32_t start = ubrk_preceding(s.words, end);
    return vx::Range::fromBounds(start == UBRK_DONE ? 0 : start, end);
}

void BackwardEditWordFinder::replace(vx::Range range, QStringView replacement)
{
    SplicedText &text = m_state->text;
    Q_ASSERT(range.end() <= text.headLength);
    // The rest of the head goes in first, then the replacement in front of it; headLength shrinks
    // last because the first step needs the old value. Replacing {4, 3} in "one two six" by "2"
    // leaves the head "one " followed by "2" and " six", and the next range may end at 4 at most.
    text.prepend(text.head + range.end(), text.headLength - range.end());
    text.prepend(reinterpret_cast<const UChar *>(replacement.utf16()), replacement.size());
    text.headLength = range.location;
    m_state->textChanged = true;
}
