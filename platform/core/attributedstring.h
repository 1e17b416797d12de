#pragma once

#include "platform/core/attributes.h"
#include "platform/core/range.h"

#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <vector>

namespace vx
{

// Attributes of a run of characters, keyed by the attribute names of attributes.h.
using Attributes = QVariantMap;

class AttributedString;

// One edit of AttributedString::replaceRanges.
struct TextReplacement {
    Range range;
    QString text;
};
struct AttributedReplacement;

// Text with attributes over runs of UTF-16 units. Adjacent runs with equal attributes are
// always merged, so the effective range of an index is also its longest effective range.
//
// Positions outside the text raise vx::Exception (RangeException) and change nothing.
//
// Editing rules: text that replaces a non-empty range takes the attributes of the first
// replaced character; a pure insertion takes those of the character before it, or of the
// character after it at index 0, but at the start of a paragraph it keeps that paragraph's
// style (so text put before a table cell's or list item's first character stays in it).
// Attributed replacements keep their own attributes.
class AttributedString
{
public:
    enum class EnumerationOption {
        None = 0,
        Reverse = 1 << 1,
        // Accepted for callers that pass it; ranges are always the longest ones.
        LongestEffectiveRangeNotRequired = 1 << 20,
    };
    Q_DECLARE_FLAGS(EnumerationOptions, EnumerationOption)

    using AttributesBlock = std::function<void(const Attributes &, Range, bool *stop)>;
    using AttributeBlock = std::function<void(const QVariant &, Range, bool *stop)>;

    AttributedString() = default;
    // The whole text carries the given attributes.
    explicit AttributedString(const QString &string, const Attributes &attributes = {});
    AttributedString(const AttributedString &) = default;
    AttributedString &operator=(const AttributedString &) = default;
    // A text moved from is empty, with the revision of every empty text made empty that way.
    AttributedString(AttributedString &&other) noexcept;
    AttributedString &operator=(AttributedString &&other) noexcept;

    const QString &string() const { return m_string; }
    qsizetype length() const { return m_string.size(); }
    bool isEmpty() const { return m_string.isEmpty(); }
    // Names the characters: a copy has the revision of its original, and every change of the
    // characters gives a revision never given before (attribute changes keep it). Two texts
    // of one revision hold the same characters, so a caller learns that a long text came
    // back unchanged without keeping a copy of it to compare.
    quint64 revision() const { return m_revision; }

    // Attributes at an index, with the run they hold over.
    Attributes attributesAt(qsizetype index, Range *effectiveRange = nullptr) const;
    // Attributes at an index, with the longest range around it inside rangeLimit over which
    // they hold.
    Attributes attributesAt(qsizetype index, Range *longestEffectiveRange, Range rangeLimit) const;
    // One attribute's value (a null QVariant when absent), with the range over which that
    // value holds; values of other keys may change inside that range.
    QVariant attributeAt(
        const QString &key, qsizetype index, Range *effectiveRange = nullptr) const;
    QVariant attributeAt(
        const QString &key, qsizetype index, Range *longestEffectiveRange, Range rangeLimit) const;

    AttributedString attributedSubstring(Range range) const;

    void replaceCharacters(Range range, const QString &string);
    void replaceCharacters(Range range, const AttributedString &string);
    void insert(const AttributedString &string, qsizetype index);
    void append(const AttributedString &string);
    void deleteCharacters(Range range);
    void setAttributedString(const AttributedString &string) { *this = string; }

    // Replaces every attribute over the range.
    void setAttributes(const Attributes &attributes, Range range);
    void addAttribute(const QString &key, const QVariant &value, Range range);
    void addAttributes(const Attributes &attributes, Range range);
    void removeAttribute(const QString &key, Range range);

    // Calls the block for each longest range inside `range` over which the attributes (or the
    // one attribute's value, absent included) stay the same, forwards or with Reverse
    // backwards; setting *stop ends the walk. The block may change the string inside the
    // range it was given; the walk then goes on after (or, in reverse, before) that range as
    // it has become.
    void enumerateAttributes(
        Range range, const AttributesBlock &block, EnumerationOptions options = {}) const;
    void enumerateAttribute(const QString &key, Range range, const AttributeBlock &block,
        EnumerationOptions options = {}) const;

    // Repairs attributes after editing: every paragraph inside (or touched by) the range gets
    // the paragraph style of its first character throughout, and attachments are kept only on
    // attachment characters.
    void fixAttributes(Range range);

    // Replaces many ranges in one pass over the text, in time linear in the text and the
    // replacements. The ranges must be sorted, inside the text and not overlap (empty ranges,
    // i.e. insertions, may touch others); otherwise vx::Exception (InvalidArgumentException
    // or RangeException) is raised and nothing changes. Plain replacements follow the editing
    // rules above, judged on the original text. A text of one run whose characters are held
    // by no other string is edited in place when no replacement is longer than its range, so
    // a long text shrunk by many edits is never held twice.
    void replaceRanges(const std::vector<TextReplacement> &replacements);
    void replaceRanges(const std::vector<AttributedReplacement> &replacements);
    // Replaces each of the ranges (sorted, as above) by the same plain text, in place under
    // the same conditions: the form of a replace-all with one replacement text, which needs no
    // copy of that text per edit.
    void replaceRanges(const std::deque<Range> &ranges, const QString &text);

    friend bool operator==(const AttributedString &a, const AttributedString &b);
    friend bool operator!=(const AttributedString &a, const AttributedString &b)
    {
        return !(a == b);
    }

private:
    struct Run {
        qsizetype start;
        qsizetype length;
        Attributes attributes;

        qsizetype end() const { return start + length; }
        friend bool operator==(const Run &, const Run &) = default;
    };
    class Splicer;

    // Index of the run that holds the index (0 <= index < length()).
    qsizetype runIndexAt(qsizetype index) const;
    void checkIndex(qsizetype index, const char *operation) const;
    void checkRange(Range range, const char *operation) const;
    // Ensures a run boundary at pos and answers the index of the run that starts there
    // (the number of runs when pos is the end of the text).
    qsizetype splitRunsAt(qsizetype pos);
    // Merges equal neighbours among the runs first..last (indexes clamped to the runs).
    void mergeRuns(qsizetype first, qsizetype last);
    void changeAttributes(Range range, const std::function<void(Attributes &)> &change);
    // The attributes plain text replacing `range` takes.
    Attributes attributesForReplacing(Range range) const;
    void replace(Range range, QString text, const std::vector<Run> &textRuns);
    // Plain edits of a one-run text, made in place when nothing else holds its characters and
    // no edit grows; false, with nothing changed, for a text of more runs.
    template <typename Edits> bool replaceOneRunRanges(const Edits &edits, qsizetype newLength);
    // Plain replacements given by `edits` (for each index a range and its text).
    template <typename Edits> void replacePlainRanges(const Edits &edits);
    // Called on every change of the characters.
    void charactersChanged();

    QString m_string;
    quint64 m_revision = 0;
    std::vector<Run> m_runs; // cover the text exactly; no empty runs; neighbours differ
};

struct AttributedReplacement {
    Range range;
    AttributedString text;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AttributedString::EnumerationOptions)

} // namespace vx

Q_DECLARE_METATYPE(vx::AttributedString)
