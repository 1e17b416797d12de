#include "common/foundation/canonicalsearch.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <QVarLengthArray>

#include <algorithm>

namespace CanonicalSearch
{

namespace
{

    const UNormalizer2 *decomposition()
    {
        static const UNormalizer2 *const nfd = [] {
            UErrorCode status = U_ZERO_ERROR;
            const UNormalizer2 *instance = unorm2_getNFDInstance(&status);
            return U_SUCCESS(status) ? instance : nullptr;
        }();
        return nfd;
    }

    const UChar *units(QStringView s)
    {
        return reinterpret_cast<const UChar *>(s.utf16());
    }

    bool isAscii(QStringView s)
    {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
    }

    // UTF-16 units of one combining sequence's key; nearly always short enough for the stack.
    using Units = QVarLengthArray<UChar, 32>;

    // Runs an ICU transformation that writes into a caller's buffer, growing the buffer once
    // when ICU says it is too small. On failure the units stay as they were.
    template <typename Transform>
    void transformInto(const UChar *source, qsizetype length, Units &out, Transform transform)
    {
        out.resize(std::max<qsizetype>(out.capacity(), length));
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = transform(source, int32_t(length), out.data(), int32_t(out.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(n);
            status = U_ZERO_ERROR;
            n = transform(source, int32_t(length), out.data(), int32_t(out.size()), &status);
        }
        if (U_FAILURE(status)) {
            out.resize(length);
            std::copy_n(source, length, out.data());
            return;
        }
        out.resize(n);
    }

    int32_t decompose(
        const UChar *src, int32_t n, UChar *dest, int32_t capacity, UErrorCode *status)
    {
        return unorm2_normalize(decomposition(), src, n, dest, capacity, status);
    }

    int32_t fold(const UChar *src, int32_t n, UChar *dest, int32_t capacity, UErrorCode *status)
    {
        return u_strFoldCase(dest, capacity, src, n, U_FOLD_CASE_DEFAULT, status);
    }

    // True when a combining sequence starts at pos: normalisation never reaches across it, so
    // the text on either side can be compared on its own.
    bool startsSegment(QStringView text, qsizetype pos)
    {
        if (pos <= 0 || pos >= text.size())
            return true;
        if (text[pos].isLowSurrogate() && text[pos - 1].isHighSurrogate())
            return false;
        UChar32 c;
        qsizetype i = pos;
        U16_NEXT(units(text), i, text.size(), c);
        return unorm2_hasBoundaryBefore(decomposition(), c);
    }

    qsizetype nextCodePoint(QStringView text, qsizetype pos)
    {
        UChar32 c;
        U16_NEXT(units(text), pos, text.size(), c);
        Q_UNUSED(c);
        return pos;
    }

    // A text turned into its comparison key: each combining sequence decomposed (and case
    // folded when asked), with the way back from key positions to text positions. Key
    // positions where a combining sequence starts are the only places a match may begin or end.
    class KeyedText
    {
    public:
        KeyedText(const QString &text, bool ignoreCase)
            : m_text(text)
        {
            if (!decomposition()) {
                m_mode = Mode::Literal;
                m_key = text;
            } else if (!ignoreCase && isDecomposed(text)) {
                m_mode = Mode::Identity;
                m_key = text;
            } else if (ignoreCase && isAscii(text)) {
                m_mode = Mode::Literal;
                m_key = text.toLower();
            } else {
                m_mode = Mode::Mapped;
                buildMapped(ignoreCase);
            }
        }

        const QString &key() const { return m_key; }

        bool isBoundary(qsizetype keyPos) const
        {
            switch (m_mode) {
            case Mode::Literal:
                return true;
            case Mode::Identity:
                return startsSegment(m_text, keyPos);
            case Mode::Mapped:
                break;
            }
            return m_boundaries[size_t(keyPos)];
        }

        // The text position of a key position where a combining sequence starts.
        qsizetype originalPosition(qsizetype keyPos) const
        {
            if (m_mode != Mode::Mapped)
                return keyPos;
            auto it = std::upper_bound(m_shifts.begin(), m_shifts.end(), keyPos,
                [](qsizetype pos, const Shift &shift) { return pos < shift.keyStart; });
            return keyPos - std::prev(it)->delta;
        }

    private:
        enum class Mode {
            Literal, // every unit stands for itself (ASCII, or no normalisation data)
            Identity, // the text is its own key, but combining sequences must stay whole
            Mapped, // the key differs from the text
        };
        // From keyStart on, a key position p stands for the text position p - delta.
        struct Shift {
            qsizetype keyStart;
            qsizetype delta;
        };

        static bool isDecomposed(const QString &text)
        {
            UErrorCode status = U_ZERO_ERROR;
            const bool yes
                = unorm2_isNormalized(decomposition(), units(text), int32_t(text.size()), &status);
            return U_SUCCESS(status) && yes;
        }

        void buildMapped(bool ignoreCase)
        {
            const qsizetype n = m_text.size();
            m_key.reserve(n + n / 8);
            m_boundaries.reserve(size_t(n + n / 8 + 1));
            m_shifts.push_back({ 0, 0 });
            qsizetype pos = 0;
            while (pos < n) {
                qsizetype end = nextCodePoint(m_text, pos);
                while (end < n && !startsSegment(m_text, end))
                    end = nextCodePoint(m_text, end);
                appendKey(m_text.mid(pos, end - pos), ignoreCase);
                const qsizetype delta = m_key.size() - end;
                if (delta != m_shifts.back().delta)
                    m_shifts.push_back({ m_key.size(), delta });
                pos = end;
            }
            m_boundaries.push_back(true);
        }

        void appendKey(QStringView sequence, bool ignoreCase)
        {
            const qsizetype start = m_key.size();
            if (sequence.size() == 1 && sequence[0].unicode() < 0x80) {
                const QChar c = sequence[0];
                m_key += ignoreCase ? c.toLower() : c;
            } else {
                // Canonical caseless matching compares NFD(fold(NFD(x))).
                Units key;
                transformInto(units(sequence), sequence.size(), key, decompose);
                if (ignoreCase) {
                    Units folded;
                    transformInto(key.constData(), key.size(), folded, fold);
                    transformInto(folded.constData(), folded.size(), key, decompose);
                }
                m_key.append(reinterpret_cast<const QChar *>(key.constData()), key.size());
            }
            m_boundaries.push_back(true);
            m_boundaries.resize(size_t(m_key.size()), false);
            Q_ASSERT(m_key.size() > start);
        }

        QStringView m_text;
        Mode m_mode = Mode::Literal;
        QString m_key;
        std::vector<bool> m_boundaries; // Mapped: one per key position and one for the end
        std::vector<Shift> m_shifts; // Mapped: ascending keyStart, the first at 0
    };

} // namespace

std::vector<vx::Range> backwardOccurrences(
    const QString &text, const QString &find, bool ignoreCase)
{
    std::vector<vx::Range> found;
    if (find.isEmpty() || text.isEmpty())
        return found;
    const KeyedText haystack(text, ignoreCase);
    const QString needle = KeyedText(find, ignoreCase).key();
    const QStringView key = haystack.key();
    const qsizetype m = needle.size();
    qsizetype from = key.size() - m;
    while (m > 0 && from >= 0) {
        const qsizetype p = key.lastIndexOf(needle, from);
        if (p < 0)
            break;
        if (haystack.isBoundary(p) && haystack.isBoundary(p + m)) {
            const qsizetype start = haystack.originalPosition(p);
            found.push_back(vx::Range::fromBounds(start, haystack.originalPosition(p + m)));
            from = p - m;
        } else {
            from = p - 1;
        }
    }
    std::reverse(found.begin(), found.end());
    return found;
}

} // namespace CanonicalSearch
