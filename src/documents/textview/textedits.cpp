#include "src/documents/textview/textedits.h"

#include "platform/core/attributes.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace TextEdits
{

qsizetype chunkLength(QStringView text, qsizetype from, qsizetype most)
{
    qsizetype length = qMin(most, text.size() - from);
    if (from + length < text.size() && text[from + length - 1].isHighSurrogate())
        ++length;
    return length;
}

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
    void addCharacterChanges(QList<Span> &edits, QStringView a, qsizetype i, qsizetype aEnd,
        QStringView b, qsizetype j, qsizetype bEnd)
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
            edits.append({ i, removed, j, inserted });
            i += removed;
            j += inserted;
        }
    }

    // The lines a[i, i + k) became b[j, j + l): edits, less what both start and end with.
    void addChange(QList<Span> &edits, const Lines &a, qsizetype i, qsizetype k, const Lines &b,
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
            edits.append({ aStart, aEnd - aStart, bStart, bEnd - bStart });
    }

} // namespace

QList<Span> spansBetween(QStringView before, QStringView after)
{
    QList<Span> edits;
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

QList<Edit> between(QStringView before, QStringView after)
{
    return withInsertedText(after, spansBetween(before, after));
}

QList<Edit> withInsertedText(QStringView after, const QList<Span> &spans)
{
    QList<Edit> edits;
    edits.reserve(spans.size());
    for (const Span &span : spans)
        edits.append(
            { span.position, span.removed, after.sliced(span.into, span.inserted).toString() });
    return edits;
}

bool isParagraphBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == u'\uFDD0'
        || c == u'\uFDD1';
}

namespace
{

    // A stretch of `before`, [from, to), that became [into, intoEnd) of `after`.
    struct Change {
        qsizetype from;
        qsizetype to;
        qsizetype into;
        qsizetype intoEnd;
    };

    // Where the attributes of the equal characters before[from, to) and after[into, ...) differ.
    void addAttributeChanges(std::vector<Change> &changes, const vx::AttributedString &before,
        qsizetype from, qsizetype to, const vx::AttributedString &after, qsizetype into)
    {
        qsizetype i = from;
        while (i < to) {
            vx::Range beforeRun;
            vx::Range afterRun;
            const vx::Attributes a = before.attributesAt(i, &beforeRun);
            const vx::Attributes b = after.attributesAt(into + (i - from), &afterRun);
            const qsizetype end = std::min({ to, beforeRun.end(), afterRun.end() - into + from });
            if (a != b) {
                const qsizetype shift = into - from;
                if (!changes.empty() && changes.back().to == i
                    && changes.back().intoEnd == i + shift) {
                    changes.back().to = end;
                    changes.back().intoEnd = end + shift;
                } else {
                    changes.push_back({ i, end, i + shift, end + shift });
                }
            }
            i = end;
        }
    }

} // namespace

QList<AttributedEdit> paragraphsBetween(
    const vx::AttributedString &before, const vx::AttributedString &after)
{
    // The characters' changes, and between them the attributes', in text order.
    std::vector<Change> changes;
    qsizetype from = 0;
    qsizetype shift = 0;
    for (const Span &edit : spansBetween(before.string(), after.string())) {
        addAttributeChanges(changes, before, from, edit.position, after, from + shift);
        changes.push_back(
            { edit.position, edit.position + edit.removed, edit.into, edit.into + edit.inserted });
        shift += edit.inserted - edit.removed;
        from = edit.position + edit.removed;
    }
    addAttributeChanges(changes, before, from, before.length(), after, from + shift);

    // Each widened to the break before its first paragraph and the one after its last; those
    // that then overlap are joined. The breaks at either end are unchanged, so the same
    // shift takes them into `after`.
    std::vector<qsizetype> breaks;
    const QString &text = before.string();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isParagraphBreak(text[i]))
            breaks.push_back(i);
    }
    QList<AttributedEdit> edits;
    qsizetype start = -1;
    qsizetype end = -1;
    qsizetype startShift = 0;
    qsizetype endShift = 0;
    auto flush = [&] {
        if (start < 0)
            return;
        edits.append({ start, end - start,
            after.attributedSubstring(vx::Range::fromBounds(start + startShift, end + endShift)) });
    };
    shift = 0;
    for (const Change &change : changes) {
        // The last break before the change, and the first at or after its end.
        auto previous = std::lower_bound(breaks.begin(), breaks.end(), change.from);
        const qsizetype changeStart = previous == breaks.begin() ? 0 : *std::prev(previous);
        auto following = std::lower_bound(breaks.begin(), breaks.end(), change.to);
        const qsizetype changeEnd = following == breaks.end() ? text.size() : *following;
        const qsizetype shiftBefore = change.into - change.from;
        const qsizetype shiftAfter = change.intoEnd - change.to;
        if (start >= 0 && changeStart < end) {
            end = qMax(end, changeEnd);
            endShift = shiftAfter;
        } else {
            flush();
            start = changeStart;
            end = changeEnd;
            startShift = shiftBefore;
            endShift = shiftAfter;
        }
    }
    flush();
    return edits;
}

namespace
{

    // How many characters a[from, from + length) and b[bFrom, ...) have alike, attributes and all,
    // counted from their start, or backwards from their end with `backwards`.
    qsizetype alikeCount(const vx::AttributedString &a, qsizetype from, qsizetype length,
        const vx::AttributedString &b, qsizetype bFrom, qsizetype bLength, bool backwards)
    {
        const qsizetype most = qMin(length, bLength);
        // The index in a, and in b, of the count-th character from the side counted from.
        const auto inA
            = [&](qsizetype count) { return backwards ? from + length - 1 - count : from + count; };
        const auto inB = [&](qsizetype count) {
            return backwards ? bFrom + bLength - 1 - count : bFrom + count;
        };
        qsizetype count = 0;
        while (count < most) {
            // The runs of attributes both are in at the next character to compare.
            const qsizetype i = inA(count);
            const qsizetype j = inB(count);
            vx::Range aRun;
            vx::Range bRun;
            if (a.attributesAt(i, &aRun) != b.attributesAt(j, &bRun))
                break;
            const qsizetype stretch = backwards ? qMin(i - aRun.location, j - bRun.location) + 1
                                                : qMin(aRun.end() - i, bRun.end() - j);
            const qsizetype end = qMin(most, count + stretch);
            while (count < end && a.string()[inA(count)] == b.string()[inB(count)])
                ++count;
            if (count < end)
                break;
        }
        return count;
    }

} // namespace

AttributedEdit narrowedInParagraph(const vx::AttributedString &before, const AttributedEdit &edit)
{
    const QString &text = before.string();
    const QString &inserted = edit.inserted.string();
    const qsizetype head
        = alikeCount(before, edit.position, edit.removed, edit.inserted, 0, inserted.size(), false);
    const qsizetype tail = alikeCount(before, edit.position + head, edit.removed - head,
        edit.inserted, head, inserted.size() - head, true);
    const qsizetype start = edit.position + head;
    const qsizetype end = edit.position + edit.removed - tail;
    // No half of a surrogate pair is left on either side.
    if (head > 0 && text[start - 1].isHighSurrogate())
        return edit;
    if (tail > 0 && text[end].isLowSurrogate())
        return edit;
    const QStringView removedMiddle = QStringView(text).sliced(start, end - start);
    const QStringView insertedMiddle
        = QStringView(inserted).sliced(head, inserted.size() - head - tail);
    if (std::any_of(removedMiddle.begin(), removedMiddle.end(), isParagraphBreak)
        || std::any_of(insertedMiddle.begin(), insertedMiddle.end(), isParagraphBreak))
        return edit;
    // A change that begins its paragraph: the paragraph keeps its style, and that is right only
    // where the paragraph's new first character (or its break, where no character is left) has
    // the style its old one had. The new characters going in after old ones, some must go.
    if (start == 0 || isParagraphBreak(text[start - 1])) {
        if (removedMiddle.isEmpty())
            return edit;
        const QString key = QString::fromLatin1(vx::ParagraphStyleAttributeName);
        QVariant style;
        if (!insertedMiddle.isEmpty())
            style = edit.inserted.attributeAt(key, head);
        else if (end < text.size())
            style = before.attributeAt(key, end);
        else
            return edit;
        if (style != before.attributeAt(key, start))
            return edit;
    }
    return { start, end - start,
        edit.inserted.attributedSubstring({ head, inserted.size() - head - tail }), true };
}

QList<Span> cutAtKeptLineFeeds(QStringView before, QStringView after, const QList<Span> &spans)
{
    QList<Span> cut;
    cut.reserve(spans.size());
    for (const Span &edit : spans) {
        const QStringView old = before.sliced(edit.position, edit.removed);
        const QStringView now = after.sliced(edit.into, edit.inserted);
        const qsizetype feeds = old.count(u'\n');
        if (feeds == 0 || feeds != now.count(u'\n')) {
            cut.append(edit);
            continue;
        }
        qsizetype o = 0;
        qsizetype n = 0;
        while (true) {
            const qsizetype oldEnd = old.indexOf(u'\n', o);
            const qsizetype newEnd = now.indexOf(u'\n', n);
            const QStringView oldLine = old.sliced(o, (oldEnd < 0 ? old.size() : oldEnd) - o);
            const QStringView newLine = now.sliced(n, (newEnd < 0 ? now.size() : newEnd) - n);
            // What the two lines start and end with alike stays, but for half a surrogate pair.
            qsizetype head = 0;
            const qsizetype shorter = qMin(oldLine.size(), newLine.size());
            while (head < shorter && oldLine[head] == newLine[head])
                ++head;
            if (head > 0 && oldLine[head - 1].isHighSurrogate())
                --head;
            qsizetype tail = 0;
            while (tail < shorter - head
                && oldLine[oldLine.size() - 1 - tail] == newLine[newLine.size() - 1 - tail])
                ++tail;
            if (tail > 0 && oldLine[oldLine.size() - tail].isLowSurrogate())
                --tail;
            if (head != oldLine.size() || head != newLine.size()) {
                cut.append({ edit.position + o + head, oldLine.size() - head - tail,
                    edit.into + n + head, newLine.size() - head - tail });
            }
            if (newEnd < 0)
                break;
            o = oldEnd + 1;
            n = newEnd + 1;
        }
    }
    return cut;
}

QList<Span> joinedWithinLines(QStringView before, const QList<Span> &spans, qsizetype gap)
{
    QList<Span> joined;
    joined.reserve(spans.size());
    for (const Span &edit : spans) {
        if (!joined.isEmpty()) {
            Span &last = joined.last();
            const qsizetype end = last.position + last.removed;
            const QStringView between = before.sliced(end, edit.position - end);
            // The characters between the two are alike in both texts: the new text of the
            // joined change runs on in `after` from the first's to the end of the second's.
            if (between.size() <= gap && !between.contains(u'\n')) {
                last.removed = edit.position + edit.removed - last.position;
                last.inserted = edit.into + edit.inserted - last.into;
                continue;
            }
        }
        joined.append(edit);
    }
    return joined;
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
