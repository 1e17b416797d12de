#include "src/documents/textedits.h"

#include <vector>

namespace TextEdits
{

namespace
{

// How many lines past a change are looked at, on either side, to find the two texts agreeing.
constexpr qsizetype Lookahead = 16;
// Changed lines up to this long are looked at character by character: how many characters past
// a change are looked at, on either side, and how many in a row make the two agree again.
constexpr qsizetype RefinedLength = 4096;
constexpr qsizetype CharacterLookahead = 8;
constexpr qsizetype Agreeing = 3;

// Where each line starts, with the text's length after the last.
struct Lines {
    explicit Lines(QStringView text)
        : text(text)
    {
        starts.push_back(0);
        for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1))
            starts.push_back(i + 1);
        if (starts.back() != text.size())
            starts.push_back(text.size());
    }
    qsizetype count() const { return qsizetype(starts.size()) - 1; }
    QStringView line(qsizetype k) const
    {
        return text.sliced(starts[size_t(k)], starts[size_t(k + 1)] - starts[size_t(k)]);
    }

    QStringView text;
    std::vector<qsizetype> starts;
};

// Lines of other lengths, most of those that differ, are told apart without reading them.
bool sameLine(const Lines &a, qsizetype i, const Lines &b, qsizetype j)
{
    return a.line(i) == b.line(j);
}

// The characters a[i, aEnd) became b[j, bEnd), which start and end differently: the edits
// between the places where both agree again on a few characters, none inside a surrogate pair.
void addCharacterChanges(
    QList<Edit> &edits, QStringView a, qsizetype i, qsizetype aEnd, QStringView b, qsizetype j, qsizetype bEnd)
{
    while (i < aEnd || j < bEnd) {
        const qsizetype runStart = i;
        while (i < aEnd && j < bEnd && a[i] == b[j]) {
            ++i;
            ++j;
        }
        if (i == aEnd && j == bEnd)
            return;
        if (i > runStart && a[i - 1].isHighSurrogate()) {
            --i;
            --j;
        }
        qsizetype removed = aEnd - i;
        qsizetype inserted = bEnd - j;
        bool found = false;
        for (qsizetype distance = 1; distance <= 2 * CharacterLookahead && !found; ++distance) {
            for (qsizetype k = qMax<qsizetype>(0, distance - CharacterLookahead);
                 k <= qMin(distance, CharacterLookahead) && !found; ++k) {
                const qsizetype ai = i + k;
                const qsizetype bj = j + distance - k;
                if (ai > aEnd || bj > bEnd || (ai < aEnd && a[ai].isLowSurrogate()))
                    continue;
                qsizetype same = 0;
                while (same < Agreeing && ai + same < aEnd && bj + same < bEnd
                    && a[ai + same] == b[bj + same])
                    ++same;
                if (same == Agreeing || (ai + same == aEnd && bj + same == bEnd)) {
                    removed = k;
                    inserted = distance - k;
                    found = true;
                }
            }
        }
        edits.append({ i, removed, b.sliced(j, inserted).toString() });
        i += removed;
        j += inserted;
    }
}

// The lines a[i, i + k) became b[j, j + l): edits, less what both start and end with.
void addChange(QList<Edit> &edits, const Lines &a, qsizetype i, qsizetype k, const Lines &b,
    qsizetype j, qsizetype l)
{
    const qsizetype aFirst = a.starts[size_t(i)];
    const qsizetype aLast = a.starts[size_t(i + k)];
    qsizetype aStart = aFirst;
    qsizetype aEnd = aLast;
    qsizetype bStart = b.starts[size_t(j)];
    qsizetype bEnd = b.starts[size_t(j + l)];
    while (aStart < aEnd && bStart < bEnd && a.text[aStart] == b.text[bStart]) {
        ++aStart;
        ++bStart;
    }
    while (aStart < aEnd && bStart < bEnd && a.text[aEnd - 1] == b.text[bEnd - 1]) {
        --aEnd;
        --bEnd;
    }
    // A surrogate pair is never cut in two: the characters both have in common around the
    // change are equal in both, so both move alike.
    if (aStart > aFirst && a.text[aStart - 1].isHighSurrogate()) {
        --aStart;
        --bStart;
    }
    if (aEnd < aLast && a.text[aEnd].isLowSurrogate()) {
        ++aEnd;
        ++bEnd;
    }
    if (aStart == aEnd && bStart == bEnd)
        return;
    if (aEnd - aStart <= RefinedLength && bEnd - bStart <= RefinedLength)
        addCharacterChanges(edits, a.text, aStart, aEnd, b.text, bStart, bEnd);
    else
        edits.append({ aStart, aEnd - aStart, b.text.sliced(bStart, bEnd - bStart).toString() });
}

} // namespace

QList<Edit> between(QStringView before, QStringView after)
{
    QList<Edit> edits;
    if (before == after)
        return edits;
    const Lines a(before);
    const Lines b(after);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.count() && j < b.count()) {
        if (sameLine(a, i, b, j)) {
            ++i;
            ++j;
            continue;
        }
        // The nearest place where the two agree again: the fewest lines skipped in both.
        qsizetype skipA = 1;
        qsizetype skipB = 1;
        bool found = false;
        for (qsizetype distance = 1; distance <= 2 * Lookahead && !found; ++distance) {
            for (qsizetype k = qMax<qsizetype>(0, distance - Lookahead);
                 k <= qMin(distance, Lookahead) && !found; ++k) {
                const qsizetype l = distance - k;
                if (i + k < a.count() && j + l < b.count() && sameLine(a, i + k, b, j + l)) {
                    skipA = k;
                    skipB = l;
                    found = true;
                }
            }
        }
        addChange(edits, a, i, skipA, b, j, skipB);
        i += skipA;
        j += skipB;
    }
    addChange(edits, a, i, a.count() - i, b, j, b.count() - j);
    return edits;
}

QString applied(QStringView text, const QList<Edit> &edits)
{
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (const Edit &edit : edits) {
        result.append(text.sliced(from, edit.position - from));
        result.append(edit.inserted);
        from = edit.position + edit.removed;
    }
    result.append(text.sliced(from));
    return result;
}

} // namespace TextEdits
