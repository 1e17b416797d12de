/*
 * Keeps one string together with a list of runs, each giving a stretch of the text one set of
 * attributes. The runs lie in order without gaps, cover the whole text (an empty text has none)
 * and are merged where neighbours are equal; lookups and comparison rely on this. A single edit
 * checks its range, splits the runs at both ends, changes what lies between and merges around the
 * seams. A batch of replacements is checked whole against the old text, then built in one pass.
 * Edits of characters draw a new revision number, while edits of attributes leave it alone.
 */
#include "platform/core/attributedstring.h"

#include "platform/core/error.h"
#include "platform/core/format.h"
#include "platform/core/textlengthlimit.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace vx
{

namespace
{

    [[noreturn]] void raiseRange(const char *operation, Range range, qsizetype length)
    {
        throw Exception(RangeException,
            format("%s: Range {%ld, %ld} out of bounds; string length %ld", operation,
                range.location, range.length, length));
    }

    // U+2028, the line separator, is not among these: it breaks a line within a paragraph, so both
    // sides keep one paragraph style.
    bool isParagraphSeparator(QChar c)
    {
        const char16_t u = c.unicode();
        return u == u'\n' || u == u'\r' || u == u'\u2029' || u == u'\u0085';
    }

    // True when a paragraph begins at the index (not at the start of the text).
    bool startsParagraph(const QString &string, qsizetype index)
    {
        // The place between CR and LF is inside one separator. In "a\r\nb" index 3 starts a
        // paragraph and index 2 does not.
        return index > 0 && index < string.size() && isParagraphSeparator(string[index - 1])
            && !(string[index - 1] == u'\r' && string[index] == u'\n');
    }

    // Text inserted at the start of a paragraph joins that paragraph: it keeps the paragraph's
    // style (its table cell, its list), not the one of the paragraph before.
    void takeParagraphStyle(Attributes &attributes, const Attributes &paragraph)
    {
        const QString key = QLatin1String(ParagraphStyleAttributeName);
        const auto style = paragraph.constFind(key);
        // A paragraph without a style must take the key away; otherwise the style copied from the
        // paragraph before would stay on the inserted text.
        if (style == paragraph.constEnd())
            attributes.remove(key);
        else
            attributes.insert(key, *style);
    }

    // Walks a range run by run, backwards or forwards. `visit` looks up the run at an index
    // within a limit, hands it to the caller's block and answers the run it found. Going
    // forwards a block may change the string's length; the walk resumes after the run's new
    // end and the range's end moves with the change.
    template <typename Visit>
    void enumerateRuns(const AttributedString &string, Range range,
        AttributedString::EnumerationOptions options, Visit visit)
    {
        bool stop = false;
        if (options.testFlag(AttributedString::EnumerationOption::Reverse)) {
            qsizetype end = range.end();
            while (end > range.location && !stop) {
                const Range effective
                    = visit(end - 1, Range::fromBounds(range.location, end), &stop);
                // What a block does to the run just visited leaves the indexes before it as they
                // were, so no shift is needed here. The minimum only keeps the end inside a text
                // that has become shorter.
                end = std::min(effective.location, string.length());
            }
            return;
        }
        qsizetype pos = range.location;
        qsizetype end = range.end();
        while (pos < end && !stop) {
            const qsizetype before = string.length();
            const Range effective = visit(pos, Range::fromBounds(pos, end), &stop);
            const qsizetype delta = string.length() - before;
            // The run's end was measured before the block ran, so the change in length is added to
            // it. With the range {0, 6} and a first run {0, 2}, a block that inserts 3 characters
            // there moves pos to 5 and end to 9, and the inserted text is not visited.
            pos = effective.end() + delta;
            end = std::min(end + delta, string.length());
        }
    }

} // namespace

// Builds a new text and its runs from pieces appended in order, merging equal neighbours.
// Old text is copied run by run through a cursor that only moves forward, so a whole batch
// of edits costs one pass over the old runs.
class AttributedString::Splicer
{
public:
    // The result's length is known beforehand, so characters are copied straight into place.
    Splicer(const AttributedString &source, qsizetype resultLength)
        : m_source(source)
        , m_string(resultLength, Qt::Uninitialized)
        , m_out(m_string.data())
    {
    }

    // Copies [from, to) of the source with its attributes.
    void copySource(qsizetype from, qsizetype to)
    {
        if (from >= to)
            return;
        // From here the cursor follows pos: it steps on exactly when a run is used up, so a later
        // copy that starts where this one stopped finds its run without a search.
        seek(from);
        qsizetype pos = from;
        while (pos < to) {
            const Run &run = m_source.m_runs[m_cursor];
            const qsizetype pieceEnd = std::min(run.end(), to);
            append(m_source.m_string.constData() + pos, pieceEnd - pos, run.attributes);
            pos = pieceEnd;
            if (pos == run.end())
                ++m_cursor;
        }
    }

    // The text becomes part of the last run when the attributes are equal, so replacements never
    // leave two equal neighbours.
    void appendText(QStringView text, const Attributes &attributes)
    {
        append(text.constData(), text.size(), attributes);
    }

    void appendAttributed(const AttributedString &text)
    {
        for (const Run &run : text.m_runs)
            append(text.m_string.constData() + run.start, run.length, run.attributes);
    }

    // The attributes plain text replacing `range` of the source takes, found through the cursor.
    Attributes attributesForReplacing(Range range)
    {
        // An old text without runs has no attributes to hand on, and the index below would become
        // -1.
        if (m_source.m_runs.empty())
            return {};
        qsizetype index = range.location;
        // An insertion continues the character before it; only at the start of the text does it
        // take the attributes of the character after it.
        if (range.length == 0 && index > 0)
            --index;
        index = std::min(index, m_source.length() - 1);
        seek(index);
        Attributes attributes = m_source.m_runs[m_cursor].attributes;
        if (range.length == 0 && startsParagraph(m_source.m_string, range.location)) {
            // The character before the place ends the previous paragraph, so the style is read
            // from the run at the place itself. The cursor is then also where the copy after an
            // insertion goes on.
            seek(range.location);
            takeParagraphStyle(attributes, m_source.m_runs[m_cursor].attributes);
        }
        return attributes;
    }

    // Hands the built text over, after which the splicer is spent. The target may be the source
    // itself, since the old text is no longer read once this is called.
    void finish(AttributedString &target)
    {
        // The string was created uninitialized at this length, so a shorter sum of pieces would
        // leave garbage at its end and a longer one would have written past it.
        Q_ASSERT(m_length == m_string.size());
        target.m_string = std::move(m_string);
        target.m_runs = std::move(m_runs);
        target.charactersChanged();
    }

private:
    // Empty pieces are dropped, because a run of length 0 would share its start with the next run
    // and break the search by start.
    void append(const QChar *characters, qsizetype count, const Attributes &attributes)
    {
        if (count <= 0)
            return;
        if (!m_runs.empty() && m_runs.back().attributes == attributes)
            m_runs.back().length += count;
        else
            m_runs.push_back({ m_length, count, attributes });
        std::memcpy(m_out + m_length, characters, size_t(count) * sizeof(QChar));
        m_length += count;
    }

    // Moves the cursor to the run holding pos; moves back at most a little, never far.
    void seek(qsizetype pos)
    {
        const std::vector<Run> &runs = m_source.m_runs;
        // A place outside the cursor's run is found by halves: walked to from the first run, a
        // substring near the end of a text of many runs would cost all of them.
        if (pos >= 0 && pos < m_source.length()
            && (m_cursor >= qsizetype(runs.size()) || runs[m_cursor].start > pos
                || runs[m_cursor].end() <= pos)) {
            m_cursor = m_source.runIndexAt(pos);
            return;
        }
        // These loops matter when the cursor already stands right, where they do nothing, or when
        // pos is the text's length, where the cursor goes past the last run.
        while (m_cursor > 0 && (m_cursor >= qsizetype(runs.size()) || runs[m_cursor].start > pos))
            --m_cursor;
        while (m_cursor < qsizetype(runs.size()) && runs[m_cursor].end() <= pos)
            ++m_cursor;
    }

    const AttributedString &m_source;
    QString m_string;
    // Taken once, at construction. It stays valid because the string is neither resized nor shared
    // until finish() moves it away.
    QChar *m_out;
    qsizetype m_length = 0;
    std::vector<Run> m_runs;
    qsizetype m_cursor = 0;
};

AttributedString::AttributedString(const QString &string, const Attributes &attributes)
    : m_string(string)
{
    // An empty text gets no run, so attributes passed with an empty string are not kept.
    if (!m_string.isEmpty())
        m_runs.push_back({ 0, m_string.size(), attributes });
    charactersChanged();
}

// The source is left a valid empty text: no characters, no runs and revision 0. Moving the string
// without the runs would leave runs that describe characters no longer there.
AttributedString::AttributedString(AttributedString &&other) noexcept
    : m_string(std::exchange(other.m_string, QString()))
    , m_revision(std::exchange(other.m_revision, 0))
    , m_runs(std::exchange(other.m_runs, {}))
{
}

// Each member is taken out into a temporary before it is assigned, so moving a text onto itself
// keeps its contents.
AttributedString &AttributedString::operator=(AttributedString &&other) noexcept
{
    m_string = std::exchange(other.m_string, QString());
    m_revision = std::exchange(other.m_revision, 0);
    m_runs = std::exchange(other.m_runs, {});
    return *this;
}

// The counter is shared by the whole process and atomic, so texts edited on different threads draw
// different numbers. An equal revision therefore speaks for equal characters, not for equal
// attributes. The numbers drawn start at 1.
void AttributedString::charactersChanged()
{
    static std::atomic<quint64> lastRevision { 0 };
    m_revision = ++lastRevision;
}

// Finds the first run that starts after the index and steps back one. With runs starting at 0, 3
// and 7, index 3 finds the run at 7 and answers 1. An index at or past the end gives the last run,
// and a text without runs gives -1, so callers check first.
qsizetype AttributedString::runIndexAt(qsizetype index) const
{
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index,
        [](qsizetype i, const Run &run) { return i < run.start; });
    return qsizetype(it - m_runs.begin()) - 1;
}

void AttributedString::checkIndex(qsizetype index, const char *operation) const
{
    if (index < 0 || index >= length())
        throw Exception(RangeException,
            format("%s: Index %ld out of bounds; string length %ld", operation, index, length()));
}

// An empty range at the very end is valid, since text is appended there. The length is compared
// with what remains after the location, not added to it, so a huge length cannot overflow the sum.
void AttributedString::checkRange(Range range, const char *operation) const
{
    if (range.location < 0 || range.length < 0 || range.location > length()
        || range.length > length() - range.location)
        raiseRange(operation, range, length());
}

Attributes AttributedString::attributesAt(qsizetype index, Range *effectiveRange) const
{
    checkIndex(index, "attributesAt");
    const Run &run = m_runs[runIndexAt(index)];
    if (effectiveRange)
        *effectiveRange = { run.start, run.length };
    return run.attributes;
}

Attributes AttributedString::attributesAt(
    qsizetype index, Range *longestEffectiveRange, Range rangeLimit) const
{
    checkRange(rangeLimit, "attributesAt");
    checkIndex(index, "attributesAt");
    const Run &run = m_runs[runIndexAt(index)];
    // Clipping one run is enough to get the longest range: neighbours with equal attributes have
    // already been merged.
    if (longestEffectiveRange)
        *longestEffectiveRange = Range { run.start, run.length }.intersection(rangeLimit);
    return run.attributes;
}

QVariant AttributedString::attributeAt(
    const QString &key, qsizetype index, Range *effectiveRange) const
{
    return attributeAt(key, index, effectiveRange, Range { 0, length() });
}

// Runs that differ in other attributes may share the value of this key, so the range is grown over
// neighbours while the value stays equal. With runs {0, 3} and {3, 3} of one value, index 4 and
// the limit {1, 4}, it grows to {0, 6} and is clipped to {1, 4}. A missing key gives an invalid
// value, and neighbours that lack it are joined the same way.
QVariant AttributedString::attributeAt(
    const QString &key, qsizetype index, Range *longestEffectiveRange, Range rangeLimit) const
{
    checkRange(rangeLimit, "attributeAt");
    checkIndex(index, "attributeAt");
    const qsizetype at = runIndexAt(index);
    const QVariant value = m_runs[at].attributes.value(key);
    if (longestEffectiveRange) {
        qsizetype first = at;
        // The walk stops at the first run that reaches the limit, so a small limit keeps the cost
        // small in a text of many runs.
        while (first > 0 && m_runs[first].start > rangeLimit.location
            && m_runs[first - 1].attributes.value(key) == value)
            --first;
        qsizetype last = at;
        while (last + 1 < qsizetype(m_runs.size()) && m_runs[last].end() < rangeLimit.end()
            && m_runs[last + 1].attributes.value(key) == value)
            ++last;
        *longestEffectiveRange
            = Range::fromBounds(m_runs[first].start, m_runs[last].end()).intersection(rangeLimit);
    }
    return value;
}

AttributedString AttributedString::attributedSubstring(Range range) const
{
    checkRange(range, "attributedSubstring");
    AttributedString result;
    if (range.isEmpty())
        return result;
    Splicer splicer(*this, range.length);
    splicer.copySource(range.location, range.end());
    splicer.finish(result);
    return result;
}

// The same rule as in Splicer, found by search instead of the cursor. In "ab\ncd" an insertion at
// 3 takes the attributes of the line feed at 2, but the paragraph style of "c".
Attributes AttributedString::attributesForReplacing(Range range) const
{
    if (m_runs.empty())
        return {};
    qsizetype index = range.location;
    if (range.length == 0 && index > 0)
        --index;
    Attributes attributes = m_runs[runIndexAt(std::min(index, length() - 1))].attributes;
    if (range.length == 0 && startsParagraph(m_string, range.location))
        takeParagraphStyle(attributes, m_runs[runIndexAt(range.location)].attributes);
    return attributes;
}

// Makes a run begin at pos and answers its index, or the number of runs when pos is at the end. A
// run {0, 5} split at 2 becomes {0, 2} and {2, 3}, and the answer is 1. The two halves are equal
// neighbours for the moment, so the caller must merge afterwards.
qsizetype AttributedString::splitRunsAt(qsizetype pos)
{
    if (pos >= length())
        return qsizetype(m_runs.size());
    const qsizetype at = runIndexAt(pos);
    Run &run = m_runs[at];
    if (run.start == pos)
        return at;
    // The tail is built before the run is shortened, because its length comes from the run's old
    // end. The insertion may move the whole list, so the reference to the run is not used after
    // it.
    Run tail { pos, run.end() - pos, run.attributes };
    run.length = pos - run.start;
    m_runs.insert(m_runs.begin() + at + 1, std::move(tail));
    return at + 1;
}

// Merges equal neighbours among the runs first to last, both included, and clamps the bounds so
// that callers may pass one before the first or one past the last. For A, A, B the second is added
// to the first, B moves down one place and the freed end is erased.
void AttributedString::mergeRuns(qsizetype first, qsizetype last)
{
    first = std::max<qsizetype>(first, 0);
    last = std::min<qsizetype>(last, qsizetype(m_runs.size()) - 1);
    if (first >= last)
        return;
    qsizetype out = first;
    for (qsizetype i = first + 1; i <= last; ++i) {
        if (m_runs[i].attributes == m_runs[out].attributes) {
            m_runs[out].length += m_runs[i].length;
        } else if (++out != i) {
            m_runs[out] = std::move(m_runs[i]);
        }
    }
    m_runs.erase(m_runs.begin() + out + 1, m_runs.begin() + last + 1);
}

// Takes the text by value: it may be this string's own text.
void AttributedString::replace(Range range, QString text, const std::vector<Run> &textRuns)
{
    const qsizetype delta = text.size() - range.length;
    // Checked before anything is changed, so a text that would grow too long is refused with its
    // characters and runs intact.
    if (delta > 0)
        TextLengthLimit::check(length() + delta);
    // The order matters: the second split falls at or after the first, so `first` stays a valid
    // index. For an insertion both give the same index and nothing is erased. Both must come
    // before the string changes, since they measure against the old length.
    const qsizetype first = splitRunsAt(range.location);
    const qsizetype last = splitRunsAt(range.end());
    m_string.replace(range.location, range.length, text);
    charactersChanged();
    std::vector<Run> inserted;
    inserted.reserve(textRuns.size());
    for (const Run &run : textRuns)
        inserted.push_back({ run.start + range.location, run.length, run.attributes });
    m_runs.erase(m_runs.begin() + first, m_runs.begin() + last);
    m_runs.insert(m_runs.begin() + first, inserted.begin(), inserted.end());
    const qsizetype after = first + qsizetype(inserted.size());
    for (auto it = m_runs.begin() + after; it != m_runs.end(); ++it)
        it->start += delta;
    // Covers both seams: the run before the inserted ones and the run after them. Typing into a
    // uniform text thus ends with one run again.
    mergeRuns(first - 1, after);
}

void AttributedString::replaceCharacters(Range range, const QString &string)
{
    checkRange(range, "replaceCharacters");
    // No run is passed for an empty string, as a run of length 0 must not enter the list.
    if (string.isEmpty()) {
        replace(range, string, {});
        return;
    }
    replace(range, string, { { 0, string.size(), attributesForReplacing(range) } });
}

void AttributedString::replaceCharacters(Range range, const AttributedString &string)
{
    checkRange(range, "replaceCharacters");
    if (&string == this) {
        // The runs are passed by reference and would be split and shifted while they are being
        // read, so the text is copied before it is put into itself.
        const AttributedString copy = string;
        replace(range, copy.m_string, copy.m_runs);
        return;
    }
    replace(range, string.m_string, string.m_runs);
}

void AttributedString::insert(const AttributedString &string, qsizetype index)
{
    // Checked here as well, so that the exception names this operation.
    checkRange({ index, 0 }, "insert");
    replaceCharacters({ index, 0 }, string);
}

void AttributedString::append(const AttributedString &string)
{
    replaceCharacters({ length(), 0 }, string);
}

void AttributedString::deleteCharacters(Range range)
{
    checkRange(range, "deleteCharacters");
    replace(range, QString(), {});
}

// Splitting at both ends first confines the change to the range. The callers have checked the
// range, and the merge takes in the neighbours on both sides, which the change may have made
// equal.
void AttributedString::changeAttributes(
    Range range, const std::function<void(Attributes &)> &change)
{
    if (range.isEmpty())
        return;
    const qsizetype first = splitRunsAt(range.location);
    const qsizetype last = splitRunsAt(range.end());
    for (qsizetype i = first; i < last; ++i)
        change(m_runs[i].attributes);
    mergeRuns(first - 1, last);
}

void AttributedString::setAttributes(const Attributes &attributes, Range range)
{
    checkRange(range, "setAttributes");
    changeAttributes(range, [&](Attributes &a) { a = attributes; });
}

void AttributedString::addAttribute(const QString &key, const QVariant &value, Range range)
{
    checkRange(range, "addAttribute");
    // An invalid value is what attributeAt() answers for a missing key, so storing one could not
    // be told apart from having none.
    if (!value.isValid())
        throw Exception(
            InvalidArgumentException, format("addAttribute: nil value for key %@", key));
    changeAttributes(range, [&](Attributes &a) { a.insert(key, value); });
}

void AttributedString::addAttributes(const Attributes &attributes, Range range)
{
    checkRange(range, "addAttributes");
    changeAttributes(range, [&](Attributes &a) { a.insert(attributes); });
}

void AttributedString::removeAttribute(const QString &key, Range range)
{
    checkRange(range, "removeAttribute");
    changeAttributes(range, [&](Attributes &a) { a.remove(key); });
}

void AttributedString::enumerateAttributes(
    Range range, const AttributesBlock &block, EnumerationOptions options) const
{
    checkRange(range, "enumerateAttributes");
    enumerateRuns(*this, range, options, [&](qsizetype index, Range limit, bool *stop) {
        Range effective;
        // The attributes are held as a copy and the range as plain numbers, so they stay good
        // while the block edits the text.
        const Attributes attributes = attributesAt(index, &effective, limit);
        block(attributes, effective, stop);
        return effective;
    });
}

void AttributedString::enumerateAttribute(
    const QString &key, Range range, const AttributeBlock &block, EnumerationOptions options) const
{
    checkRange(range, "enumerateAttribute");
    enumerateRuns(*this, range, options, [&](qsizetype index, Range limit, bool *stop) {
        Range effective;
        const QVariant value = attributeAt(key, index, &effective, limit);
        block(value, effective, stop);
        return effective;
    });
}

// Gives each paragraph touched by the range one paragraph style, that of its first character, and
// then takes attachments off ordinary characters. In "ab\ncd" the range {3, 0} widens to the
// second paragraph, {3, 2}.
void AttributedString::fixAttributes(Range range)
{
    checkRange(range, "fixAttributes");
    if (m_string.isEmpty())
        return;
    const QString paragraphKey = QLatin1String(ParagraphStyleAttributeName);
    const QString attachmentKey = QLatin1String(AttachmentAttributeName);

    // Widen to whole paragraphs. A paragraph ends after its separator; CR LF is one separator.
    const auto isBoundary = [&](qsizetype pos) {
        if (pos == 0 || pos >= length())
            return true;
        return isParagraphSeparator(m_string[pos - 1])
            && !(m_string[pos - 1] == u'\r' && m_string[pos] == u'\n');
    };
    // A location at the end of the text belongs to the last character's paragraph; an empty range
    // still covers one character, so at least one paragraph is fixed.
    qsizetype start = std::min(range.location, length() - 1);
    while (!isBoundary(start))
        --start;
    qsizetype end = std::max(range.end(), start + 1);
    const auto paragraphEnd = [&](qsizetype from) {
        qsizetype i = from + 1;
        while (!isBoundary(i))
            ++i;
        return i;
    };

    qsizetype paragraph = start;
    do {
        const qsizetype next = paragraphEnd(paragraph);
        Range same;
        const QVariant style
            = attributeAt(paragraphKey, paragraph, &same, Range::fromBounds(paragraph, next));
        // The style does not reach the paragraph's end, so it changes somewhere inside. A first
        // character without a style takes the style away from the rest.
        if (same.end() < next) {
            if (style.isValid())
                addAttribute(paragraphKey, style, Range::fromBounds(paragraph, next));
            else
                removeAttribute(paragraphKey, Range::fromBounds(paragraph, next));
        }
        paragraph = next;
    } while (paragraph < end);
    // The last paragraph may reach past the range asked for, and the attachments are checked up to
    // its end too.
    end = paragraph;

    // An attachment belongs only on the character that stands for it.
    qsizetype pos = start;
    while (pos < end) {
        Range run;
        const QVariant attachment
            = attributeAt(attachmentKey, pos, &run, Range::fromBounds(pos, end));
        if (attachment.isValid()) {
            for (qsizetype i = run.location; i < run.end(); ++i) {
                // Removing an attribute changes runs but not characters, so the indexes and the
                // range found above stay right while the runs are split underneath.
                if (m_string[i] != QChar(AttachmentCharacter))
                    removeAttribute(attachmentKey, { i, 1 });
            }
        }
        pos = run.end();
    }
}

namespace
{

    // The edits of a replaceRanges call seen alike: for each index, the range and its new text.
    template <typename Replacement> struct ReplacementList {
        const std::vector<Replacement> &replacements;
        qsizetype count() const { return qsizetype(replacements.size()); }
        Range range(qsizetype i) const { return replacements[size_t(i)].range; }
        qsizetype textLength(qsizetype i) const { return replacements[size_t(i)].text.length(); }
        QStringView text(qsizetype i) const { return replacements[size_t(i)].text; }
    };

    struct RangesWithOneText {
        const std::deque<Range> &ranges;
        const QString &replacement;
        qsizetype count() const { return qsizetype(ranges.size()); }
        Range range(qsizetype i) const { return ranges[size_t(i)]; }
        qsizetype textLength(qsizetype) const { return replacement.size(); }
        QStringView text(qsizetype) const { return replacement; }
    };

    // Goes through all edits before the first is applied, so a bad range leaves the text
    // untouched. Every range counts in the old text. Ranges may touch, and several insertions may
    // share a place: {0, 2}, {2, 0}, {2, 0} passes, while {0, 3}, {2, 1} is refused.
    template <typename Edits>
    void checkSortedRanges(
        const Edits &edits, qsizetype length, qsizetype *removed, qsizetype *added)
    {
        qsizetype previousEnd = 0;
        *removed = 0;
        *added = 0;
        for (qsizetype i = 0; i < edits.count(); ++i) {
            const Range range = edits.range(i);
            if (range.location < 0 || range.length < 0 || range.location > length
                || range.length > length - range.location)
                raiseRange("replaceRanges", range, length);
            if (range.location < previousEnd)
                throw Exception(InvalidArgumentException,
                    format("replaceRanges: range {%ld, %ld} is not sorted or overlaps the "
                           "previous one",
                        range.location, range.length));
            previousEnd = range.end();
            *removed += range.length;
            *added += edits.textLength(i);
        }
    }

} // namespace

// Every replacement of a one-run text takes that run's attributes, so the result is one run
// again and the characters are all there is to build: straight into a string of the new length,
// or, when nothing else shares the characters and no edit grows (each piece then moves only
// towards the start), within their own buffer. `edits` gives, for each index, the range and the
// text put in its place.
template <typename Edits>
bool AttributedString::replaceOneRunRanges(const Edits &edits, qsizetype newLength)
{
    // Answers false without touching anything, and the caller then takes the way over the runs.
    if (m_runs.size() != 1)
        return false;
    bool inPlace = m_string.isDetached();
    for (qsizetype i = 0; inPlace && i < edits.count(); ++i)
        inPlace = edits.textLength(i) <= edits.range(i).length;
    QString built;
    if (!inPlace)
        built = QString(newLength, Qt::Uninitialized);
    const char16_t *const source = reinterpret_cast<const char16_t *>(m_string.constData());
    // A buffer that is not shared is not reallocated by data(), so in place both pointers address
    // the same characters.
    char16_t *const target = reinterpret_cast<char16_t *>(inPlace ? m_string.data() : built.data());
    qsizetype out = 0;
    qsizetype pos = 0;
    // Source and target may overlap when working in place, hence memmove; a piece already in its
    // place is skipped. In "a--b--c" with both "--" replaced by "-", "a" stays, "b" moves from 3
    // to 2 and "c" from 6 to 4, which leaves 5 characters.
    const auto put = [&](const char16_t *from, qsizetype count) {
        if (count > 0 && target + out != from)
            std::memmove(target + out, from, size_t(count) * sizeof(char16_t));
        out += count;
    };
    for (qsizetype i = 0; i < edits.count(); ++i) {
        const Range range = edits.range(i);
        const QStringView text = edits.text(i);
        put(source + pos, range.location - pos);
        put(text.utf16(), text.size());
        pos = range.end();
    }
    put(source + pos, length() - pos);
    Q_ASSERT(out == newLength);
    if (inPlace) {
        m_string.truncate(out);
        m_string.squeeze();
    } else {
        m_string = std::move(built);
    }
    // A text emptied by the edits must lose its run as well, to keep the rule that an empty text
    // has none.
    if (out == 0)
        m_runs.clear();
    else
        m_runs.front().length = out;
    charactersChanged();
    return true;
}

template <typename Edits> void AttributedString::replacePlainRanges(const Edits &edits)
{
    qsizetype removed = 0;
    qsizetype added = 0;
    checkSortedRanges(edits, length(), &removed, &added);
    if (added > removed)
        TextLengthLimit::check(length() - removed + added);
    if (edits.count() == 0 || replaceOneRunRanges(edits, length() - removed + added))
        return;
    Splicer splicer(*this, length() - removed + added);
    qsizetype pos = 0;
    for (qsizetype i = 0; i < edits.count(); ++i) {
        const Range range = edits.range(i);
        splicer.copySource(pos, range.location);
        // A deletion adds no text and needs no attributes. The others are looked up in the old
        // text, so two insertions at one place take the same attributes and not each other's.
        if (edits.textLength(i) > 0)
            splicer.appendText(edits.text(i), splicer.attributesForReplacing(range));
        pos = range.end();
    }
    splicer.copySource(pos, length());
    splicer.finish(*this);
}

void AttributedString::replaceRanges(const std::vector<TextReplacement> &replacements)
{
    replacePlainRanges(ReplacementList<TextReplacement> { replacements });
}

void AttributedString::replaceRanges(const std::deque<Range> &ranges, const QString &text)
{
    replacePlainRanges(RangesWithOneText { ranges, text });
}

void AttributedString::replaceRanges(const std::vector<AttributedReplacement> &replacements)
{
    qsizetype removed = 0;
    qsizetype added = 0;
    checkSortedRanges(
        ReplacementList<AttributedReplacement> { replacements }, length(), &removed, &added);
    if (replacements.empty())
        return;
    if (added > removed)
        TextLengthLimit::check(length() - removed + added);
    Splicer splicer(*this, length() - removed + added);
    qsizetype pos = 0;
    // These texts bring their own runs, so neither the attributes nor the paragraph style of the
    // surroundings are applied to them.
    for (const AttributedReplacement &r : replacements) {
        splicer.copySource(pos, r.range.location);
        splicer.appendAttributed(r.text);
        pos = r.range.end();
    }
    splicer.copySource(pos, length());
    splicer.finish(*this);
}

// Comparing run by run is enough because equal neighbours are merged: the same attributes on the
// same characters give the same runs. The revision is left out, so texts built separately can be
// equal.
bool operator==(const AttributedString &a, const AttributedString &b)
{
    return a.m_string == b.m_string && a.m_runs == b.m_runs;
}

} // namespace vx
