/*
 * Turns a tree of QVariant values into an XML property list held in one byte array. The public
 * function makes a fresh writer for each call, finish() puts the header and footer around the
 * root, and writeValue() picks an element by the value's kind. Dictionaries and arrays call
 * writeValue() back for their children with a greater depth, so the recursion follows the nesting
 * of the data. Every step appends to m_out, which makes the order of calls the order of the
 * output.
 */
#include "platform/core/propertylistcodec.h"

#include <QStringList>

#include <cmath>
#include <cstdlib>

namespace vx::PropertyList::Codec
{

namespace
{

    // Writes the platform's XML layout: declaration, DOCTYPE, <plist version="1.0">, the root
    // value unindented and every nested element one tab deeper than its parent.
    class XmlWriter
    {
    public:
        // Appends to m_out without clearing it, so one writer serves one document: a second call
        // would put another document after the first.
        QByteArray finish(const QVariant &root)
        {
            m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n";
            writeValue(root, 0);
            m_out += "</plist>\n";
            return m_out;
        }

    private:
        void indent(int depth) { m_out.append(depth, '\t'); }

        // The text goes out as it stands, so callers pass either text known to hold no markup
        // (numbers, dates) or the result of escaped().
        void element(int depth, const char *tag, const QByteArray &text)
        {
            indent(depth);
            m_out += '<';
            m_out += tag;
            m_out += '>';
            m_out += text;
            m_out += "</";
            m_out += tag;
            m_out += ">\n";
        }

        void emptyElement(int depth, const char *tag)
        {
            indent(depth);
            m_out += '<';
            m_out += tag;
            m_out += "/>\n";
        }

        // Escapes the markup characters, and writes as character references what XML 1.0 text
        // cannot hold or would not keep: control characters (a carriage return would be read
        // back as a line feed), noncharacters and unpaired surrogates. The reader restores them.
        static QByteArray escaped(const QString &text)
        {
            QByteArray out;
            out.reserve(text.size() + 16);
            const qsizetype n = text.size();
            for (qsizetype i = 0; i < n; ++i) {
                const char16_t c = text.at(i).unicode();
                // A proper pair is taken whole and both its units are passed over. Looked at one
                // by one, each half would count as a surrogate below and become a reference of its
                // own. U+1F600, stored as D83D DE00, thus comes out as one four-byte UTF-8
                // sequence.
                if (QChar::isHighSurrogate(c) && i + 1 < n
                    && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                    out += QStringView(text).mid(i, 2).toUtf8();
                    ++i;
                    continue;
                }
                switch (c) {
                case '&':
                    out += "&amp;";
                    // Inside this switch, continue goes on to the next character of the loop; only
                    // the default case reaches the tests below.
                    continue;
                case '<':
                    out += "&lt;";
                    continue;
                case '>':
                    out += "&gt;";
                    continue;
                // Tab and line feed are below 0x20, so they must be let through before the control
                // character test turns them into references.
                case '\t':
                case '\n':
                    out += char(c);
                    continue;
                default:
                    break;
                }
                if (c < 0x20 || (c >= 0x7f && c < 0xa0) || QChar::isSurrogate(c) || c == 0xfffe
                    || c == 0xffff) {
                    // Only the digits are put in upper case, since XML wants the x of a reference
                    // in lower case: 0x1B becomes &#x1B;.
                    out += "&#x" + QByteArray::number(uint(c), 16).toUpper() + ';';
                    continue;
                }
                // An ASCII character is its own UTF-8 byte, which spares building a string for the
                // commonest case.
                if (c < 0x80)
                    out += char(c);
                else
                    out += QString(QChar(c)).toUtf8();
            }
            return out;
        }

        // Finite numbers get the fewest digits that read back as the same double, so 0.1 is
        // written as 0.1. NaN and the infinities are tested first because they have spellings of
        // their own here.
        static QByteArray realText(double d)
        {
            if (std::isnan(d))
                return "nan";
            if (std::isinf(d))
                return d > 0 ? "+infinity" : "-infinity";
            return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        }

        // The text ends in a literal Z, which is true only because the date is converted to UTC
        // first.
        static QByteArray dateText(const QDateTime &date)
        {
            const QDateTime utc = date.toUTC();
            // The year is read after the conversion, as it can differ from the local one: 00:30 on
            // 1 January 2024 at +01:00 is written 2023-12-31T23:30:00Z.
            const int year = utc.date().year();
            // Four-digit years keep the platform's form; others get a sign or more digits.
            QByteArray text = year < 0 ? QByteArray("-") : QByteArray();
            // The sign is kept out of the padding: year -44 gives "-" and then "0044", where
            // padding the signed number would give "0-44". Five digits pass through uncut.
            text += QByteArray::number(std::abs(year)).rightJustified(4, '0');
            // The format has whole seconds only, and other readers refuse the whole file over a
            // fraction: it is dropped (the binary form keeps it).
            return text + utc.toString(QLatin1String("-MM-ddTHH:mm:ssZ")).toLatin1();
        }

        void writeData(const QByteArray &data, int depth)
        {
            // A multiple of four, so each full line holds whole base64 groups, 51 bytes of data.
            // 100 bytes encode to 136 characters and fill exactly two lines; empty data leaves
            // just the two tags.
            constexpr qsizetype lineLength = 68;
            indent(depth);
            m_out += "<data>\n";
            const QByteArray encoded = data.toBase64();
            for (qsizetype at = 0; at < encoded.size(); at += lineLength) {
                indent(depth);
                m_out += encoded.mid(at, lineLength);
                m_out += '\n';
            }
            indent(depth);
            m_out += "</data>\n";
        }

        // A template, so that a map and a hash share the code without one being converted to the
        // other.
        template <typename Map> void writeDictionary(const Map &map, int depth)
        {
            if (map.isEmpty()) {
                emptyElement(depth, "dict");
                return;
            }
            indent(depth);
            m_out += "<dict>\n";
            QStringList keys = map.keys();
            // A hash has no fixed order of keys; sorting gives equal dictionaries the same bytes
            // each time. The order is by UTF-16 unit, so "B" comes before "a".
            keys.sort();
            for (const QString &key : keys) {
                element(depth + 1, "key", escaped(key));
                writeValue(map.value(key), depth + 1);
            }
            indent(depth);
            m_out += "</dict>\n";
        }

        void writeArray(const QVariantList &list, int depth)
        {
            if (list.isEmpty()) {
                emptyElement(depth, "array");
                return;
            }
            indent(depth);
            m_out += "<array>\n";
            for (const QVariant &item : list)
                writeValue(item, depth + 1);
            indent(depth);
            m_out += "</array>\n";
        }

        void writeValue(const QVariant &value, int depth)
        {
            switch (kindOf(value)) {
            case Kind::Dictionary:
                // A hash is taken as a hash; whatever else counts as a dictionary goes through
                // toMap().
                if (value.typeId() == QMetaType::QVariantHash)
                    writeDictionary(value.toHash(), depth);
                else
                    writeDictionary(value.toMap(), depth);
                break;
            case Kind::Array:
                writeArray(value.toList(), depth);
                break;
            case Kind::String:
                element(depth, "string", escaped(value.toString()));
                break;
            case Kind::Integer: {
                // The sign travels beside the bits, so both the negative qint64 values and the
                // upper half of quint64 can be written: with all 64 bits set, the text is -1 when
                // negative is true and 18446744073709551615 when it is not.
                const IntegerValue v = integerOf(value);
                element(depth, "integer",
                    v.negative ? QByteArray::number(qint64(v.bits)) : QByteArray::number(v.bits));
                break;
            }
            case Kind::Real:
                element(depth, "real", realText(value.toDouble()));
                break;
            case Kind::Boolean:
                // The tag itself is the value, so there is no text to write.
                emptyElement(depth, value.toBool() ? "true" : "false");
                break;
            case Kind::Data:
                writeData(value.toByteArray(), depth);
                break;
            case Kind::Date:
                element(depth, "date", dateText(value.toDateTime()));
                break;
            // The XML form has no element for a UID, so it is written as a dictionary with the
            // single key CF$UID: 5 becomes that key followed by the integer 5.
            case Kind::Uid:
                indent(depth);
                m_out += "<dict>\n";
                element(depth + 1, "key", "CF$UID");
                element(depth + 1, "integer", QByteArray::number(value.value<Uid>().value));
                indent(depth);
                m_out += "</dict>\n";
                break;
            case Kind::Invalid:
                break;
            }
        }

        QByteArray m_out;
    };

} // namespace

QByteArray writeXml(const QVariant &value)
{
    return XmlWriter().finish(value);
}

} // namespace vx::PropertyList::Codec
