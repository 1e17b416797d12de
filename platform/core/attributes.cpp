/*
 * Turns list levels and item numbers into the marker text of a paragraph, and stored alignment
 * numbers into the enum. TextListNumbering keeps a running count for each level and asks each
 * level's TextList for its marker, which fills the format's placeholder with a number, letters, a
 * Roman numeral or a bullet. The counts live on between calls, so paragraphs have to be passed in
 * text order.
 */
#include "platform/core/attributes.h"

namespace vx
{

TextAlignment ParagraphStyle::alignmentFromInt(qint64 value)
{
    // The range is checked on the 64-bit value, since narrowing first could wrap a huge number
    // into 0..4.
    if (value < 0 || value > 4)
        return TextAlignment::Natural;
    return TextAlignment(int(value));
}

namespace
{

    QString romanNumeral(int number)
    {
        // Greatest value first, with the subtractive pairs as entries of their own, so taking the
        // largest part that fits is enough: 1994 gives m, cm, xc, iv.
        static const std::pair<int, const char *> parts[] = { { 1000, "m" }, { 900, "cm" },
            { 500, "d" }, { 400, "cd" }, { 100, "c" }, { 90, "xc" }, { 50, "l" }, { 40, "xl" },
            { 10, "x" }, { 9, "ix" }, { 5, "v" }, { 4, "iv" }, { 1, "i" } };
        // Roman numerals stop short of the numbers nobody writes with them.
        if (number <= 0 || number >= 4000)
            return QString::number(number);
        QString out;
        for (const auto &[value, letters] : parts) {
            while (number >= value) {
                out += QLatin1String(letters);
                number -= value;
            }
        }
        return out;
    }

    // a..z, then aa..zz and so on, as word processors count with letters.
    QString alphabetic(int number)
    {
        if (number <= 0)
            return QString::number(number);
        // The letter repeats once more for each full turn of the alphabet: 26 is "z", while 27 has
        // repeat 2 and remainder 0, so "aa". The cap of 64 bounds the string for huge numbers.
        const int repeat = (number - 1) / 26 + 1;
        return QString(std::min(repeat, 64), QChar(u'a' + (number - 1) % 26));
    }

} // namespace

QString TextList::placeholder() const
{
    const qsizetype open = markerFormat.indexOf(u'{');
    const qsizetype close = open < 0 ? -1 : markerFormat.indexOf(u'}', open);
    if (close < 0)
        return {};
    const QString name = markerFormat.mid(open + 1, close - open - 1);
    static const QStringList known { "decimal", "lower-roman", "upper-roman", "lower-alpha",
        "upper-alpha", "disc", "circle", "square", "hyphen", "diamond", "check" };
    // An unknown name counts as no placeholder, so marker() then uses the format literally, braces
    // included.
    return known.contains(name) ? name : QString();
}

bool TextList::isBullet() const
{
    const QString name = placeholder();
    return name.isEmpty()
        || !(name == u"decimal" || name.endsWith(u"-roman") || name.endsWith(u"-alpha"));
}

QString TextList::marker(int itemNumber) const
{
    const QString name = placeholder();
    if (name.isEmpty())
        return markerFormat;
    QString value;
    if (name == u"decimal")
        value = QString::number(itemNumber);
    else if (name == u"lower-roman")
        value = romanNumeral(itemNumber);
    else if (name == u"upper-roman")
        value = romanNumeral(itemNumber).toUpper();
    else if (name == u"lower-alpha")
        value = alphabetic(itemNumber);
    else if (name == u"upper-alpha")
        value = alphabetic(itemNumber).toUpper();
    else if (name == u"disc")
        value = QStringLiteral("\u2022");
    else if (name == u"circle")
        value = QStringLiteral("\u25E6");
    else if (name == u"square")
        value = QStringLiteral("\u25AA");
    else if (name == u"hyphen")
        value = QStringLiteral("\u2043");
    else if (name == u"diamond")
        value = QStringLiteral("\u25C6");
    else
        value = QStringLiteral("\u2713");
    QString out = markerFormat;
    const qsizetype open = out.indexOf(u'{');
    return out.replace(open, name.size() + 2, value);
}

QString TextListNumbering::markerFor(const QList<TextList> &lists)
{
    if (lists.isEmpty())
        return {};
    std::vector<Level> &levels = m_levels[lists.first().identifier];
    const size_t depth = size_t(lists.size());
    // A deeper level starts again under every new item above it.
    if (levels.size() > depth)
        levels.resize(depth);
    // The same list at the same depth counts on; another list at this depth replaces it and begins
    // at its own starting number.
    if (levels.size() == depth && levels.back().list == lists.last()) {
        ++levels.back().number;
    } else {
        if (levels.size() == depth)
            levels.pop_back();
        // Levels skipped on the way down count as not yet begun.
        for (size_t k = levels.size(); k + 1 < depth; ++k)
            levels.push_back({ lists[qsizetype(k)], lists[qsizetype(k)].startingItemNumber });
        levels.push_back({ lists.last(), lists.last().startingItemNumber });
    }
    QString marker;
    for (size_t k = 0; k < depth; ++k) {
        const TextList &list = lists[qsizetype(k)];
        const int number = levels[k].list == list ? levels[k].number : list.startingItemNumber;
        // A level that does not prepend drops what the levels above it put in. With "{decimal}."
        // at both levels and numbers 1 and 2, the inner marker is "2.", or "1.2." when it
        // prepends.
        if (!list.prependEnclosingMarker)
            marker.clear();
        marker += list.marker(number);
    }
    return marker;
}

} // namespace vx
