/*
 * Turns the text of an XML property list into a tree of QVariants by recursive descent. The bytes
 * are first decoded to one string, and a single cursor then moves forward through it: the document
 * level steps over the prolog and the optional plist wrapper, then the value reader picks a branch
 * by element name and calls itself through dictionaries and arrays. Leaf text is collected with
 * its references resolved, then handed to the free parsing functions at the top. The first error
 * is stored with its line number, and a null QVariant or false travels back up the calls, so a
 * list is returned whole or not at all.
 */
#include "platform/core/propertylistcodec.h"

#include "platform/core/utf8.h"

#include <cmath>
#include <limits>

namespace vx::PropertyList::Codec
{

namespace
{

    bool isXmlSpace(QChar c)
    {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    }

    // The null character that peek() gives past the end is not a name character, so a scan over a
    // name stops there by itself.
    bool isNameChar(QChar c)
    {
        if (c.unicode() < 0x80) // tags and keys are ASCII almost always: no table lookup
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                || c == u'_' || c == u':' || c == u'.' || c == u'-' || c == u'$';
        return c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'.' || c == u'-'
            || c == u'$';
    }

    // Reads an optional sign, an optional 0x prefix and then digits, so "-0x10" gives -16. *value
    // is written only on success.
    bool parseInteger(QStringView text, IntegerValue *value)
    {
        text = text.trimmed();
        bool negative = false;
        if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
            negative = text.front() == u'-';
            text = text.mid(1);
        }
        int base = 10;
        // At least one character must follow the prefix. A bare "0x" stays in base 10 and is
        // refused at the x.
        if (text.size() > 2 && text.front() == u'0' && (text.at(1) == u'x' || text.at(1) == u'X')) {
            base = 16;
            text = text.mid(2);
        }
        if (text.isEmpty())
            return false;
        quint64 magnitude = 0;
        for (QChar c : text) {
            // isDigit() and digitValue() also accept digits of other scripts, so the test against
            // 0x7f below is what limits the text to ASCII.
            const int digit = c.isDigit() ? c.digitValue()
                : (base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f')
                ? c.toLower().unicode() - u'a' + 10
                : -1;
            if (digit < 0 || digit >= base || c.unicode() > 0x7f)
                return false;
            // Tests for overflow before multiplying, because quint64 would wrap silently. With the
            // magnitude at 1844674407370955161, a next digit of 5 gives exactly the quint64
            // maximum and passes; for a 6 the bound drops to 1844674407370955160 and the number is
            // refused.
            if (magnitude > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base))
                return false;
            magnitude = magnitude * quint64(base) + quint64(digit);
        }
        if (negative) {
            // The lowest qint64 has a magnitude one above the highest, so -9223372036854775808 is
            // accepted and -9223372036854775809 is not. Subtracting from zero stores the two's
            // complement bits, so -5 becomes 2^64 - 5, and "-0" comes out as a plain, non-negative
            // zero.
            constexpr quint64 minMagnitude = quint64(std::numeric_limits<qint64>::max()) + 1;
            if (magnitude > minMagnitude)
                return false;
            *value = { quint64(0) - magnitude, magnitude != 0 };
            return true;
        }
        *value = { magnitude, false };
        return true;
    }

    bool parseReal(QStringView text, double *value)
    {
        text = text.trimmed();
        const QString lower = text.toString().toLower();
        if (lower == u"nan") {
            *value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (lower == u"inf" || lower == u"+inf" || lower == u"infinity" || lower == u"+infinity") {
            *value = std::numeric_limits<double>::infinity();
            return true;
        }
        if (lower == u"-inf" || lower == u"-infinity") {
            *value = -std::numeric_limits<double>::infinity();
            return true;
        }
        bool ok = false;
        *value = lower.toLatin1().toDouble(&ok);
        return ok;
    }

    // yyyy-MM-ddTHH:mm:ss[.fraction]Z, always UTC.
    bool parseDate(QStringView text, QDateTime *date)
    {
        text = text.trimmed();
        // Reads exactly `count` ASCII digits starting at `at`. It checks the length itself and
        // leaves *out alone on failure, so the calls can be chained in one condition.
        auto digits = [&](qsizetype at, qsizetype count, int *out) {
            if (at + count > text.size())
                return false;
            int v = 0;
            for (qsizetype i = at; i < at + count; ++i) {
                const QChar c = text.at(i);
                if (c < u'0' || c > u'9')
                    return false;
                v = v * 10 + (c.unicode() - u'0');
            }
            *out = v;
            return true;
        };
        // Years beyond four digits, or before year 1, carry a sign or more digits.
        qsizetype at = 0;
        const bool negativeYear = !text.isEmpty() && text.front() == u'-';
        if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+'))
            ++at;
        qsizetype yearDigits = 0;
        while (at + yearDigits < text.size() && text.at(at + yearDigits).isDigit()
            && text.at(at + yearDigits).unicode() < 0x80)
            ++yearDigits;
        int year, month, day, hour, minute, second;
        // Nine digits at most keep the year within int: 999999999 fits, while ten digits could
        // overflow the sum in digits().
        if (yearDigits < 4 || yearDigits > 9 || !digits(at, yearDigits, &year))
            return false;
        if (negativeYear)
            year = -year;
        at += yearDigits;
        // From here `at` is the end of the year, and the offsets count from it: "-MM-ddTHH:mm:ss"
        // takes 15 characters and the Z one more. "2001-01-01T00:00:00Z" has 20 characters with
        // `at` at 4, which just meets the minimum. The size test must come first, since the at()
        // calls after it rely on it.
        if (text.size() < at + 16 || text.at(at) != u'-' || !digits(at + 1, 2, &month)
            || text.at(at + 3) != u'-' || !digits(at + 4, 2, &day) || text.at(at + 6) != u'T'
            || !digits(at + 7, 2, &hour) || text.at(at + 9) != u':' || !digits(at + 10, 2, &minute)
            || text.at(at + 12) != u':' || !digits(at + 13, 2, &second) || text.back() != u'Z')
            return false;
        int msec = 0;
        // Whatever lies between the seconds and the final Z. For "2001-01-01T00:00:00.25Z" that is
        // 23 - 4 - 16 = 3 characters, ".25".
        QStringView fraction = text.mid(at + 15, text.size() - at - 16);
        if (!fraction.isEmpty()) {
            if (fraction.front() != u'.' || fraction.size() < 2)
                return false;
            fraction = fraction.mid(1);
            // The weight of the next digit in milliseconds: ".25" adds 200 and 50. After the third
            // digit it is 0, so ".1239" gives 123, cut off and not rounded, while later characters
            // are still checked to be digits.
            int scale = 100;
            for (QChar c : fraction) {
                if (c < u'0' || c > u'9')
                    return false;
                msec += (c.unicode() - u'0') * scale;
                scale /= 10;
            }
        }
        // The digits were only checked for form. QDate refuses February 30 and the year 0, and
        // QTime refuses hour 24 and second 60.
        const QDate d(year, month, day);
        const QTime t(hour, minute, second, msec);
        if (!d.isValid() || !t.isValid())
            return false;
        *date = QDateTime(d, t, Qt::UTC);
        return true;
    }

    // A one-pass parser over a text it does not own. Its methods start at the cursor and leave it
    // after what they consumed. A method that fails records the reason through fail() and returns
    // false or a null QVariant, which callers must pass on at once, since the cursor then stands
    // at no useful place.
    class XmlReader
    {
    public:
        explicit XmlReader(const QString &text)
            : m_text(text)
        {
        }

        // Call it once per reader, as the cursor and the counters are not reset. The stored error
        // decides the outcome, and *message is left alone on success.
        QVariant read(QString *message)
        {
            QVariant value = document();
            if (!m_error.isEmpty()) {
                *message = m_error;
                return {};
            }
            return value;
        }

    private:
        bool atEnd() const { return m_pos >= m_text.size(); }
        // Gives a null character past the end, so callers can compare characters ahead without
        // testing the length first.
        QChar peek(qsizetype ahead = 0) const
        {
            return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
        }
        bool lookingAt(QLatin1StringView s) const
        {
            return QStringView(m_text).mid(m_pos).startsWith(s);
        }

        // Counts line feeds from the start of the text. That is linear in the position, which is
        // acceptable because only the first failure asks for it.
        int lineAt(qsizetype pos) const
        {
            return int(QStringView(m_text).left(pos).count(u'\n')) + 1;
        }

        // Keeps the first error only, so callers further out may report again without hiding the
        // real cause. The line is that of the cursor: for a bad integer, where its closing tag
        // ended. It returns false so that a caller can fail and return in one statement.
        bool fail(const QString &what)
        {
            if (m_error.isEmpty())
                m_error = QStringLiteral("%1 on line %2.").arg(what).arg(lineAt(m_pos));
            return false;
        }

        // Leaves the cursor just after the terminator. If there is none, the cursor goes to the
        // end of the text first, so the message names the last line.
        bool skipPast(QLatin1StringView terminator, const QString &what)
        {
            const qsizetype end = m_text.indexOf(terminator, m_pos);
            if (end < 0) {
                m_pos = m_text.size();
                return fail(QStringLiteral("Unterminated %1").arg(what));
            }
            m_pos = end + terminator.size();
            return true;
        }

        // Whitespace, comments and processing instructions, which may stand between elements.
        bool skipMisc()
        {
            // Loops because the three kinds may alternate in any order. True means that the cursor
            // is at something else, which may be the end of the text.
            for (;;) {
                while (!atEnd() && isXmlSpace(peek()))
                    ++m_pos;
                if (lookingAt(QLatin1StringView("<!--"))) {
                    if (!skipPast(QLatin1StringView("-->"), QStringLiteral("comment")))
                        return false;
                } else if (lookingAt(QLatin1StringView("<?"))) {
                    if (!skipPast(
                            QLatin1StringView("?>"), QStringLiteral("processing instruction")))
                        return false;
                } else {
                    return true;
                }
            }
        }

        // Steps over the declaration without interpreting it, so entities declared there stay
        // unknown to entity(). The bracket count keeps a > inside the internal subset from ending
        // it: in <!DOCTYPE plist [ <!ENTITY a "b"> ]> only the last > counts.
        bool skipDoctype()
        {
            int brackets = 0;
            while (!atEnd()) {
                const QChar c = m_text.at(m_pos++);
                if (c == u'[')
                    ++brackets;
                else if (c == u']')
                    --brackets;
                else if (c == u'>' && brackets <= 0)
                    return true;
            }
            return fail(QStringLiteral("Unterminated DOCTYPE"));
        }

        // A view into the text: element names are compared, and copied only into messages.
        QStringView name()
        {
            const qsizetype start = m_pos;
            while (!atEnd() && isNameChar(peek()))
                ++m_pos;
            return QStringView(m_text).mid(start, m_pos - start);
        }

        // At '<': reads an opening tag, skipping its attributes.
        bool startTag(QStringView *tag, bool *selfClosing)
        {
            // At the end of the text peek() is a null character, which also lands here; atEnd()
            // then picks the message.
            if (peek() != u'<' || peek(1) == u'/')
                return fail(atEnd() ? QStringLiteral("Unexpected end of data")
                                    : QStringLiteral("Expected an element"));
            ++m_pos;
            *tag = name();
            if (tag->isEmpty())
                return fail(QStringLiteral("Malformed tag"));
            while (!atEnd()) {
                const QChar c = m_text.at(m_pos);
                if (c == u'>') {
                    ++m_pos;
                    *selfClosing = false;
                    return true;
                }
                if (c == u'/' && peek(1) == u'>') {
                    m_pos += 2;
                    *selfClosing = true;
                    return true;
                }
                // Jumps over a quoted attribute value whole, so that a > or /> inside it does not
                // end the tag. Without a closing quote the loop is left and the tag reported as
                // unterminated.
                if (c == u'"' || c == u'\'') {
                    const qsizetype close = m_text.indexOf(c, m_pos + 1);
                    if (close < 0)
                        break;
                    m_pos = close + 1;
                } else {
                    ++m_pos;
                }
            }
            return fail(QStringLiteral("Unterminated tag <%1>").arg(tag->toString()));
        }

        // At "</": reads a closing tag, which must close `tag`.
        bool endTag(QStringView tag)
        {
            if (!lookingAt(QLatin1StringView("</")))
                return fail(QStringLiteral("Expected </%1>").arg(tag));
            m_pos += 2;
            const QStringView closing = name();
            while (!atEnd() && isXmlSpace(peek()))
                ++m_pos;
            // The name must match exactly, including case. White space is allowed between the name
            // and the >, but not after the slash.
            if (closing != tag || peek() != u'>')
                return fail(QStringLiteral("Expected </%1> but found </%2>").arg(tag, closing));
            ++m_pos;
            return true;
        }

        // Expects the cursor at the ampersand and appends the character it stands for to *out.
        bool entity(QString *out)
        {
            const qsizetype semicolon = m_text.indexOf(u';', m_pos);
            // The longest form needed, &#x10FFFF;, has its semicolon 9 places after the ampersand.
            // The limit stops a stray ampersand from pairing with a semicolon much further on.
            if (semicolon < 0 || semicolon - m_pos > 12)
                return fail(QStringLiteral("Malformed entity reference"));
            const QStringView ref = QStringView(m_text).mid(m_pos + 1, semicolon - m_pos - 1);
            m_pos = semicolon + 1;
            if (ref == u"lt")
                *out += u'<';
            else if (ref == u"gt")
                *out += u'>';
            else if (ref == u"amp")
                *out += u'&';
            else if (ref == u"quot")
                *out += u'"';
            else if (ref == u"apos")
                *out += u'\'';
            else if (ref.startsWith(u'#')) {
                const bool hex = ref.size() > 1 && (ref.at(1) == u'x' || ref.at(1) == u'X');
                bool ok = false;
                const uint code = ref.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
                if (!ok || code > 0x10FFFF || ref.size() < (hex ? 3 : 2))
                    return fail(QStringLiteral("Invalid character reference &%1;").arg(ref));
                // A QChar holds 16 bits, so higher code points become a surrogate pair: U+1F600 is
                // appended as D83D and DE00.
                if (code > 0xFFFF) {
                    *out += QChar(QChar::highSurrogate(code));
                    *out += QChar(QChar::lowSurrogate(code));
                } else {
                    *out += QChar(char16_t(code));
                }
            } else {
                return fail(QStringLiteral("Unknown entity &%1;").arg(ref));
            }
            return true;
        }

        // The character content of <tag>...</tag>, with references resolved and CDATA kept.
        bool text(QStringView tag, QString *out)
        {
            // Each round handles one run or one piece of markup. The only successful way out is
            // the closing tag, which is consumed here, so callers must not call endTag() again.
            // Comments are dropped and the text on both sides joined.
            while (!atEnd()) {
                // Plain characters up to the next markup, reference or carriage return at once.
                const qsizetype runStart = m_pos;
                while (!atEnd()) {
                    const char16_t u = m_text.at(m_pos).unicode();
                    if (u == u'<' || u == u'&' || u == u'\r')
                        break;
                    ++m_pos;
                }
                if (m_pos > runStart) {
                    out->append(QStringView(m_text).mid(runStart, m_pos - runStart));
                    continue;
                }
                const QChar c = m_text.at(m_pos);
                if (c == u'<') {
                    if (lookingAt(QLatin1StringView("<![CDATA["))) {
                        // The opening marker is 9 characters long, and skipPast() leaves the
                        // cursor 3 past the content. For <![CDATA[a&b]]> that gives 15 - 3 - 9 = 3
                        // characters, copied without resolving the ampersand.
                        const qsizetype start = m_pos + 9;
                        if (!skipPast(QLatin1StringView("]]>"), QStringLiteral("CDATA section")))
                            return false;
                        *out += QStringView(m_text).mid(start, m_pos - 3 - start);
                    } else if (lookingAt(QLatin1StringView("<!--"))) {
                        if (!skipPast(QLatin1StringView("-->"), QStringLiteral("comment")))
                            return false;
                    } else if (lookingAt(QLatin1StringView("</"))) {
                        return endTag(tag);
                    } else {
                        return fail(QStringLiteral("Unexpected element inside <%1>").arg(tag));
                    }
                } else if (c == u'&') {
                    if (!entity(out))
                        return false;
                } else if (c == u'\r') {
                    // Line ends are normalised to a line feed, as any XML reader does.
                    *out += u'\n';
                    ++m_pos;
                    // A carriage return with a line feed after it counts as one line end, so the
                    // pair gives a single line feed.
                    if (peek() == u'\n')
                        ++m_pos;
                } else {
                    *out += c;
                    ++m_pos;
                }
            }
            return fail(QStringLiteral("Unexpected end of data inside <%1>").arg(tag));
        }

        QVariant document()
        {
            if (!skipMisc())
                return {};
            if (lookingAt(QLatin1StringView("<!DOCTYPE"))) {
                if (!skipDoctype() || !skipMisc())
                    return {};
            }
            QVariant value;
            // The character after the six of "<plist" must not continue the name; otherwise an
            // element such as <plists> would pass for the wrapper.
            if (lookingAt(QLatin1StringView("<plist")) && !isNameChar(peek(6))) {
                QStringView tag;
                bool selfClosing = false;
                if (!startTag(&tag, &selfClosing))
                    return {};
                if (selfClosing) {
                    fail(QStringLiteral("The <plist> element holds no value"));
                    return {};
                }
                if (!skipMisc())
                    return {};
                if (lookingAt(QLatin1StringView("</"))) {
                    fail(QStringLiteral("The <plist> element holds no value"));
                    return {};
                }
                // The local variable hides the method of the same name, hence this->. Exactly one
                // value is read, so a second one before </plist> makes endTag() fail.
                value = this->value(0);
                if (!value.isValid() || !skipMisc() || !endTag(u"plist"))
                    return {};
            } else {
                // The wrapper is optional: a text that holds just <dict/> is a complete list.
                if (atEnd()) {
                    fail(QStringLiteral("No property list found"));
                    return {};
                }
                value = this->value(0);
                if (!value.isValid())
                    return {};
            }
            if (!skipMisc())
                return {};
            if (!atEnd()) {
                fail(QStringLiteral("Unexpected content after the property list"));
                return {};
            }
            return value;
        }

        // Reads one element with everything in it. Callers take an invalid QVariant as failure, so
        // a branch that succeeds must return a valid one, even for empty content.
        QVariant value(int depth)
        {
            // The root is at depth 0 and each container adds one, so depth 512 is still read and
            // 513 refused. This bounds the recursion through dictionary() and array().
            if (depth > MaxDepth) {
                fail(QStringLiteral("Nesting is too deep"));
                return {};
            }
            // XML shares nothing, but the same budget as binary lists keeps every walk over
            // what was read equally bounded.
            if (++m_values > NodeBudget) {
                fail(QStringLiteral("More than %1 values").arg(NodeBudget));
                return {};
            }
            if (!skipMisc())
                return {};
            QStringView tag;
            bool selfClosing = false;
            if (!startTag(&tag, &selfClosing))
                return {};
            if (tag == u"dict")
                return selfClosing ? QVariant(QVariantMap()) : dictionary(depth);
            if (tag == u"array")
                return selfClosing ? QVariant(QVariantList()) : array(depth);
            if (tag == u"true" || tag == u"false") {
                // <true></true> is accepted like <true/>, with white space or comments between the
                // tags. Any text there makes endTag() fail.
                if (!selfClosing && !(skipMisc() && endTag(tag)))
                    return {};
                return QVariant(tag == u"true");
            }
            // From here on the element is taken as a leaf, so a child element fails in text(). For
            // a self-closing tag the content stays null: <data/> gives empty data, while
            // <integer/>, <real/> and <date/> are refused by their parsers.
            QString content;
            if (!selfClosing && !text(tag, &content))
                return {};
            // An empty <string/> is a text, not a missing value: readers tell the two apart.
            if (tag == u"string")
                return QVariant(content.isNull() ? QStringLiteral("") : content);
            if (tag == u"integer") {
                IntegerValue v;
                if (!parseInteger(content, &v)) {
                    fail(QStringLiteral("Invalid integer \u201c%1\u201d").arg(content.left(40)));
                    return {};
                }
                return integerVariant(v);
            }
            if (tag == u"real") {
                double d = 0;
                if (!parseReal(content, &d)) {
                    fail(QStringLiteral("Invalid real \u201c%1\u201d").arg(content.left(40)));
                    return {};
                }
                return QVariant(d);
            }
            if (tag == u"date") {
                QDateTime date;
                if (!parseDate(content, &date)) {
                    fail(QStringLiteral("Invalid date \u201c%1\u201d").arg(content.left(40)));
                    return {};
                }
                return QVariant(date);
            }
            if (tag == u"data") {
                QByteArray base64 = content.toLatin1();
                // Base64 in a list is usually wrapped and indented, and the strict decoding below
                // would stop at that white space.
                base64.removeIf(
                    [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
                auto decoded = QByteArray::fromBase64Encoding(
                    base64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) {
                    fail(QStringLiteral("Invalid base64 data"));
                    return {};
                }
                return QVariant(*decoded);
            }
            // Reached when a key has no value, as in <key>a</key><key>b</key>: dictionary() asks
            // for the value of a and finds the next key.
            if (tag == u"key")
                fail(QStringLiteral("A <key> outside a dictionary"));
            else
                fail(QStringLiteral("Unknown element <%1>").arg(tag.left(40)));
            return {};
        }

        // Called with the opening tag already consumed; reads pairs of key and value up to and
        // including </dict>.
        QVariant dictionary(int depth)
        {
            QVariantMap map;
            for (;;) {
                if (!skipMisc())
                    return {};
                if (lookingAt(QLatin1StringView("</"))) {
                    if (!endTag(u"dict"))
                        return {};
                    break;
                }
                QStringView tag;
                bool selfClosing = false;
                if (!startTag(&tag, &selfClosing))
                    return {};
                if (tag != u"key") {
                    fail(QStringLiteral("Expected <key> in a dictionary but found <%1>")
                             .arg(tag.left(40)));
                    return {};
                }
                QString key;
                // <key/> is accepted and stands for the empty key.
                if (!selfClosing && !text(tag, &key))
                    return {};
                // If </dict> follows the key directly, startTag() inside this call refuses it, so
                // a key without a value is an error.
                QVariant item = value(depth + 1);
                if (!item.isValid())
                    return {};
                // A repeated key replaces the earlier value. QVariantMap sorts by key, so the
                // order of the entries in the text is not kept.
                map.insert(key, item);
            }
            return uidOrDictionary(map);
        }

        // A keyed archive's object reference in XML is the one-entry dictionary {"CF$UID" = n}.
        static QVariant uidOrDictionary(const QVariantMap &map)
        {
            if (map.size() == 1) {
                // An absent key gives a null QVariant, which matches neither type below. A string
                // or a negative number under this key also leaves an ordinary dictionary, while
                // {"CF$UID" = 5} becomes Uid { 5 }.
                const QVariant ref = map.value(QStringLiteral("CF$UID"));
                if ((ref.typeId() == QMetaType::LongLong && ref.toLongLong() >= 0)
                    || ref.typeId() == QMetaType::ULongLong)
                    return QVariant::fromValue(Uid { ref.toULongLong() });
            }
            return QVariant(map);
        }

        // Works like dictionary() without keys: the opening tag is already consumed, the closing
        // one is consumed here, and the items keep their order.
        QVariant array(int depth)
        {
            QVariantList list;
            for (;;) {
                if (!skipMisc())
                    return {};
                if (lookingAt(QLatin1StringView("</"))) {
                    if (!endTag(u"array"))
                        return {};
                    break;
                }
                QVariant item = value(depth + 1);
                if (!item.isValid())
                    return {};
                list.append(item);
            }
            return QVariant(list);
        }

        // Held by reference, and the tag names passed around are views into it, so the string must
        // outlive the reader and stay unchanged while it runs.
        const QString &m_text;
        qsizetype m_pos = 0;
        // Counts each call of value(), containers included but keys not: a dictionary with three
        // strings counts as four.
        quint64 m_values = 0;
        // Empty as long as nothing has failed; read() relies on that.
        QString m_error;
    };

} // namespace

// `message` must point to a string, as it is written without a test for null.
QVariant readXml(const QByteArray &bytes, QString *message)
{
    // Lives in this function because the reader only refers to it. The returned values hold their
    // own copies of the characters.
    QString text;
    if (!decodeUnicodeText(bytes, &text)) {
        *message = QStringLiteral("The text is not valid UTF-8 or UTF-16.");
        return {};
    }
    return XmlReader(text).read(message);
}

} // namespace vx::PropertyList::Codec
