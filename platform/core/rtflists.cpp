#include "platform/core/rtflists.h"

#include <QSet>

#include <algorithm>

namespace vx::RtfLists
{

namespace
{

    // The bullet names of the characters writers use for bullets; other text stays literal.
    QString bulletFormat(const QString &text)
    {
        if (text.size() == 1) {
            switch (text[0].unicode()) {
            case 0x2022:
            case 0xF0B7: // the bullet of the Symbol font
            case 0x00B7:
                return QStringLiteral("{disc}");
            case 0x25E6:
            case u'o': // the "circle" of Courier New
                return QStringLiteral("{circle}");
            case 0x25AA:
            case 0x25A0:
            case 0xF0A7: // the square of Wingdings
                return QStringLiteral("{square}");
            case 0x2043:
                return QStringLiteral("{hyphen}");
            case 0x25C6:
                return QStringLiteral("{diamond}");
            case 0x2713:
            case 0x2714:
            case 0xF0FC: // the check mark of Wingdings
                return QStringLiteral("{check}");
            default:
                break;
            }
        }
        return text;
    }

    // \levelnfc numbers of the placeholders; every numbering RTF has beyond these counts in
    // decimal here (23 bullets and 255 no number are handled apart).
    constexpr int DecimalNumbers = 0;
    constexpr int Bullet = 23;
    constexpr int NoNumber = 255;
    // The largest \ls and \listid numbers word processors accept.
    constexpr qint64 MaxListNumber = 32767;
    const std::pair<int, const char *> NumberFormats[] = { { 1, "upper-roman" },
        { 2, "lower-roman" }, { 3, "upper-alpha" }, { 4, "lower-alpha" } };

    QString numberPlaceholder(int numberFormat)
    {
        for (const auto &[value, name] : NumberFormats) {
            if (value == numberFormat)
                return u'{' + QLatin1String(name) + u'}';
        }
        return QStringLiteral("{decimal}");
    }

    int numberFormatOf(const QString &placeholder)
    {
        for (const auto &[value, name] : NumberFormats) {
            if (placeholder == QLatin1String(name))
                return value;
        }
        return DecimalNumbers;
    }

    bool isNumber(QChar c)
    {
        return c.unicode() < Levels;
    }

    // One level's text as characters, the numbers of levels as characters 0 to 8.
    QString levelCharacters(const QList<TextList> &levels, int level)
    {
        const TextList &list = levels[level];
        if (list.isBullet()) {
            QString marker = list.marker(1);
            marker.removeIf(isNumber);
            return marker;
        }
        const QString placeholder = list.placeholder();
        const qsizetype open = list.markerFormat.indexOf(u'{' + placeholder + u'}');
        QString prefix = list.markerFormat.left(open);
        QString suffix = list.markerFormat.mid(open + placeholder.size() + 2);
        prefix.removeIf(isNumber);
        suffix.removeIf(isNumber);
        // After the enclosing marker, what stands before the number is that marker's ending.
        if (list.prependEnclosingMarker && level > 0)
            return levelCharacters(levels, level - 1) + QChar(char16_t(level)) + suffix;
        return prefix + QChar(char16_t(level)) + suffix;
    }

    // {\leveltext} wants its characters one by one: numbers as \'0N, the rest escaped so that
    // no reader takes a character for the end of the text.
    void appendLevelText(QByteArray &out, const QString &characters)
    {
        for (const QChar ch : characters) {
            const char16_t c = ch.unicode();
            if (c < 0x20 || c == u'\\' || c == u'{' || c == u'}' || c == u';') {
                out += "\\'" + QByteArray(1, char(c)).toHex();
            } else if (c < 0x7F) {
                out += char(c);
            } else {
                out += "\\u" + QByteArray::number(c > 0x7FFF ? int(c) - 0x10000 : int(c)) + '?';
            }
        }
    }

    QByteArray hexByte(int value)
    {
        return "\\'" + QByteArray(1, char(value)).toHex();
    }

    QByteArray levelRtf(const QList<TextList> &levels, int level)
    {
        const TextList &list = levels[level];
        // The level text holds a length byte: longer markers are cut.
        const QString characters = levelCharacters(levels, level).left(255);
        int numberFormat = NoNumber;
        if (!list.isBullet())
            numberFormat = numberFormatOf(list.placeholder());
        else if (!characters.isEmpty())
            numberFormat = Bullet;
        QByteArray out = "{\\listlevel\\levelnfc" + QByteArray::number(numberFormat) + "\\levelnfcn"
            + QByteArray::number(numberFormat) + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat"
            + QByteArray::number(list.startingItemNumber) + "{\\leveltext"
            + hexByte(int(characters.size()));
        appendLevelText(out, characters);
        out += ";}{\\levelnumbers";
        for (qsizetype i = 0; i < characters.size(); ++i) {
            if (isNumber(characters[i]))
                out += hexByte(int(i) + 1);
        }
        const QByteArray indent = QByteArray::number(720 * (level + 1));
        out += ";}\\fi-360\\li" + indent + "\\lin" + indent + "}\n";
        return out;
    }

} // namespace

TextList levelFromRtf(
    int numberFormat, int startAt, const QString &levelText, int level, qint64 identifier)
{
    TextList list;
    list.identifier = identifier;
    list.startingItemNumber = startAt;
    QString characters;
    if (!levelText.isEmpty())
        characters = levelText.mid(1, levelText[0].unicode());
    QString literal = characters;
    literal.removeIf(isNumber);
    if (numberFormat == Bullet) {
        list.markerFormat = bulletFormat(literal);
        return list;
    }
    if (numberFormat == NoNumber) {
        list.markerFormat = literal;
        return list;
    }
    const qsizetype own = characters.indexOf(QChar(char16_t(level)));
    if (own < 0) {
        list.markerFormat = characters.isEmpty() ? numberPlaceholder(numberFormat) : literal;
        return list;
    }
    QString prefix;
    for (qsizetype i = 0; i < own; ++i) {
        if (!isNumber(characters[i]))
            prefix += characters[i];
        else if (characters[i].unicode() < level)
            list.prependEnclosingMarker = true;
    }
    // With the enclosing marker in front, what stood between it and this number was the
    // enclosing marker's own ending.
    if (list.prependEnclosingMarker)
        prefix.clear();
    QString suffix = characters.mid(own + 1);
    suffix.removeIf(isNumber);
    list.markerFormat = prefix + numberPlaceholder(numberFormat) + suffix;
    return list;
}

void ListTable::add(const QList<TextList> &lists)
{
    const qint64 identifier = lists.first().identifier;
    auto found = m_indexes.constFind(identifier);
    if (found == m_indexes.constEnd()) {
        m_lists.push_back({ identifier, {} });
        found = m_indexes.insert(identifier, m_lists.size() - 1);
    }
    QList<TextList> &levels = m_lists[*found].levels;
    for (qsizetype k = levels.size(); k < std::min<qsizetype>(lists.size(), Levels); ++k) {
        levels.append(lists[k]);
        // A level prepends only an enclosing marker with a number in it (nothing encloses the
        // first level), as readers find it again.
        if (levels.last().prependEnclosingMarker) {
            const QString enclosing = k > 0 ? levelCharacters(levels, int(k) - 1) : QString();
            levels.last().prependEnclosingMarker
                = std::any_of(enclosing.begin(), enclosing.end(), isNumber);
        }
    }
    m_numbered = false;
}

void ListTable::number()
{
    if (m_numbered)
        return;
    // Lists read from RTF keep their numbers; others take the numbers left over.
    QSet<qint64> taken;
    for (List &list : m_lists) {
        list.number
            = list.identifier >= 1 && list.identifier <= MaxListNumber ? int(list.identifier) : 0;
        if (list.number)
            taken.insert(list.number);
    }
    int next = 1;
    for (List &list : m_lists) {
        if (list.number)
            continue;
        while (taken.contains(next))
            ++next;
        list.number = next++;
    }
    m_numbered = true;
}

int ListTable::numberOf(qint64 identifier)
{
    number();
    const auto found = m_indexes.constFind(identifier);
    return found == m_indexes.constEnd() ? 0 : m_lists[*found].number;
}

QList<TextList> ListTable::levels(qint64 identifier, qsizetype count) const
{
    const auto found = m_indexes.constFind(identifier);
    if (found == m_indexes.constEnd())
        return {};
    return m_lists[*found].levels.mid(0, std::min<qsizetype>(count, Levels));
}

QByteArray ListTable::rtf()
{
    if (m_lists.empty())
        return {};
    number();
    QByteArray table = "{\\*\\listtable\n";
    QByteArray overrides = "{\\*\\listoverridetable";
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const QByteArray number = QByteArray::number(m_lists[i].number);
        // Every list has nine levels; those no paragraph uses repeat the deepest one used.
        QList<TextList> levels = m_lists[i].levels;
        while (levels.size() < Levels)
            levels.append(levels.last());
        table += "{\\list\\listtemplateid" + number + '\n';
        for (int level = 0; level < Levels; ++level)
            table += levelRtf(levels, level);
        table += "{\\listname ;}\\listid" + number + "}\n";
        overrides += "{\\listoverride\\listid" + number + "\\listoverridecount0\\ls" + number + '}';
    }
    return table + "}\n" + overrides + "}\n";
}

} // namespace vx::RtfLists
