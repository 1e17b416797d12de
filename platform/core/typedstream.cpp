/*
 * Reads a colour from a typed stream, a tagged binary archive, and writes one in the same format.
 * Reader goes through the bytes once: the header settles the byte order, then type strings say how
 * to decode the values after them, which may be objects with typed values of their own. Strings
 * and objects are numbered as they appear so that later bytes can refer back to them, which means
 * that both tables must grow in stream order. Malformed input is thrown as a Failure, which
 * readColor() turns into an Error. writeColor() emits one fixed layout through Writer, without
 * back references.
 */
#include "platform/core/typedstream.h"

#include "platform/core/format.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <variant>
#include <vector>

namespace vx::TypedStream
{

namespace
{

    // Markers of the stream. Any other head byte is a small integer in itself, or, where a shared
    // string, class or object is expected, a reference: the head read as an integer, counted
    // from ReferenceBase.
    constexpr quint8 TagInt16 = 0x81;
    constexpr quint8 TagInt32 = 0x82;
    constexpr quint8 TagReal = 0x83;
    constexpr quint8 TagNew = 0x84;
    constexpr quint8 TagNil = 0x85;
    constexpr quint8 TagEndOfObject = 0x86;
    // Index n is stored as the integer n - 110, so index 0 is the byte 0x92 and index 1 is 0x93.
    // This keeps references clear of the markers 0x81 to 0x86, which are -127 to -122 as signed
    // bytes.
    constexpr qint64 ReferenceBase = -110;

    constexpr int StreamVersion = 4;
    constexpr int SystemVersion = 1000;
    constexpr const char *LittleEndianSignature = "streamtyped";
    constexpr const char *BigEndianSignature = "typedstream";
    // Bounds the recursion through object() and the length of a class chain, so that malformed
    // input ends in a Failure instead of exhausting the stack.
    constexpr int MaxNesting = 16;

    // The colour-space codes of the colour object.
    enum SpaceCode : int {
        CodeCalibratedRgb = 1,
        CodeDeviceRgb = 2,
        CodeCalibratedWhite = 3,
        CodeDeviceWhite = 4,
        CodeNamed = 6,
    };

    struct Failure {
        QString message;
    };

    struct ClassEntry {
        QByteArray name;
    };
    // Holds the place of an object whose number is taken but whose contents are still being read.
    // A reference to it is refused, so an object cannot contain itself.
    struct InProgress {
    };
    using Entry = std::variant<InProgress, ClassEntry, QString, Color>;

    // Reads one archive from front to back. It keeps a reference to the bytes, which must outlive
    // it, and its position and tables belong to that one pass, so each archive needs a new Reader.
    class Reader
    {
    public:
        explicit Reader(const QByteArray &bytes)
            : m_bytes(bytes)
        {
        }

        // The root must be a type string with exactly one value, and that a colour; a nil root
        // fails. Bytes after it are not looked at.
        Color readRootColor()
        {
            readHeader();
            const QVariantList root = nextValues(0);
            if (root.size() != 1 || !root.first().canConvert<Color>())
                fail(QStringLiteral("the archive does not hold a colour"));
            return root.first().value<Color>();
        }

    private:
        // The position given is that of the next unread byte, so it can lie just behind the byte
        // that caused the error.
        [[noreturn]] void fail(const QString &message) const
        {
            throw Failure { format("%@ (at byte %ld)", message, m_pos) };
        }

        quint8 byte()
        {
            if (m_pos >= m_bytes.size())
                fail(QStringLiteral("the archive ends too soon"));
            return quint8(m_bytes[m_pos++]);
        }

        // The count is compared with what remains instead of being added to m_pos, so a huge
        // length cannot overflow. Lengths are signed in the stream, hence the test for negative
        // ones.
        QByteArray take(qint64 count)
        {
            if (count < 0 || count > m_bytes.size() - m_pos)
                fail(QStringLiteral("the archive ends too soon"));
            const QByteArray result = m_bytes.mid(m_pos, count);
            m_pos += count;
            return result;
        }

        // Depends on the byte order found by readHeader(): E8 03 is 1000 in a little-endian
        // stream.
        template <typename T> T fixed()
        {
            const QByteArray raw = take(sizeof(T));
            return m_bigEndian ? qFromBigEndian<T>(raw.constData())
                               : qFromLittleEndian<T>(raw.constData());
        }

        // Takes a head byte that was already consumed, so that callers can test it for markers
        // first. The byte 04 is 4, FF is -1, and 81 E8 03 is 1000 in little-endian order.
        qint64 integerAfter(quint8 head)
        {
            if (head == TagInt16)
                return fixed<qint16>();
            if (head == TagInt32)
                return fixed<qint32>();
            if (head == TagReal || head == TagNew || head == TagNil || head == TagEndOfObject)
                fail(format("an integer was expected, found the marker 0x%02x", head));
            return qint8(head);
        }
        qint64 integer() { return integerAfter(byte()); }

        // A real may be stored as an integer, so 1.0 can arrive as the single byte 01. Behind the
        // marker the type letter decides the width: four bytes for f, eight otherwise.
        double real(char type)
        {
            const quint8 head = byte();
            if (head != TagReal)
                return double(integerAfter(head));
            if (type == 'f') {
                const quint32 bits = fixed<quint32>();
                float value;
                std::memcpy(&value, &bits, sizeof value);
                return value;
            }
            const quint64 bits = fixed<quint64>();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }

        // The result may be negative or beyond the table, so callers check the range before they
        // use it. The byte 0x93 is -109, which gives index 1.
        qsizetype reference(quint8 head)
        {
            const qint64 index = integerAfter(head) - ReferenceBase;
            return qsizetype(index);
        }

        // A string kept once and referred to afterwards (type strings, class names). A null
        // QByteArray stands for nil.
        QByteArray sharedString()
        {
            const quint8 head = byte();
            if (head == TagNil)
                return {};
            if (head == TagNew) {
                // New strings are numbered in order of appearance, without a search for equal
                // ones, because references count each of them.
                m_strings.push_back(take(integer()));
                return m_strings.back();
            }
            const qsizetype index = reference(head);
            if (index < 0 || index >= qsizetype(m_strings.size()))
                fail(format("reference to unknown shared string %ld", index));
            return m_strings[index];
        }

        void readHeader()
        {
            if (byte() != StreamVersion)
                fail(QStringLiteral("not a typed stream of version 4"));
            // The length of either signature, 11, fits into the head byte, so it can be read
            // before the byte order is known. The system version may take several bytes and has to
            // come after the decision.
            const QByteArray signature = take(integer());
            if (signature == LittleEndianSignature)
                m_bigEndian = false;
            else if (signature == BigEndianSignature)
                m_bigEndian = true;
            else
                fail(QStringLiteral("the typed-stream signature is missing"));
            integer(); // the system version that wrote the stream
        }

        // The class of a new object: its name; the superclass chain is read and registered.
        QByteArray readClass()
        {
            QByteArray first;
            // Each new class is followed by its superclass until a nil or a reference to a known
            // class ends the chain. For NSColor, NSObject, nil both classes are registered and
            // NSColor is returned. At most 16 new classes fit, since the end of the chain takes a
            // round of its own.
            for (int depth = 0;; ++depth) {
                if (depth > MaxNesting)
                    fail(QStringLiteral("the class chain is too long"));
                const quint8 head = byte();
                if (head == TagNil)
                    break;
                if (head == TagNew) {
                    const QByteArray name = sharedString();
                    if (name.isNull())
                        fail(QStringLiteral("a class has no name"));
                    integer(); // class version
                    // Classes are numbered together with objects. Leaving out a superclass here
                    // would shift the index of everything that follows.
                    m_objects.push_back(ClassEntry { name });
                    if (first.isNull())
                        first = name;
                    continue; // its superclass follows
                }
                const qsizetype index = reference(head);
                if (index < 0 || index >= qsizetype(m_objects.size())
                    || !std::holds_alternative<ClassEntry>(m_objects[index]))
                    fail(format("reference to unknown class %ld", index));
                if (first.isNull())
                    first = std::get<ClassEntry>(m_objects[index]).name;
                break; // a known class brings its chain with it
            }
            if (first.isNull())
                fail(QStringLiteral("an object has no class"));
            return first;
        }

        // Gives a QString or a Color, or an invalid QVariant for nil. A reference yields a copy of
        // the finished value.
        QVariant object(int depth)
        {
            if (depth > MaxNesting)
                fail(QStringLiteral("objects are nested too deeply"));
            const quint8 head = byte();
            if (head == TagNil)
                return {};
            if (head != TagNew) {
                const qsizetype index = reference(head);
                if (index < 0 || index >= qsizetype(m_objects.size()))
                    fail(format("reference to unknown object %ld", index));
                const Entry &entry = m_objects[index];
                if (const QString *s = std::get_if<QString>(&entry))
                    return *s;
                if (const Color *c = std::get_if<Color>(&entry))
                    return QVariant::fromValue(*c);
                fail(format("reference to object %ld, which is not a finished value", index));
            }
            // The object takes its number before its class does: in the output of writeColor() the
            // colour is 0, NSColor 1 and NSObject 2. The entry is later filled in by index,
            // because reading the contents can grow the vector and move its elements.
            const qsizetype index = qsizetype(m_objects.size());
            m_objects.push_back(InProgress {});
            const QByteArray className = readClass();
            QVariant value;
            if (className == "NSColor") {
                const Color color = colorContents(depth);
                m_objects[index] = color;
                value = QVariant::fromValue(color);
            } else if (className == "NSString" || className == "NSMutableString") {
                const QString string = stringContents();
                m_objects[index] = string;
                value = string;
            } else {
                fail(format(
                    "objects of class %@ are not read here", QString::fromLatin1(className)));
            }
            // Shows that the contents were read to their exact end; otherwise leftover bytes would
            // be taken for the next value.
            if (byte() != TagEndOfObject)
                fail(format(
                    "the %@ object does not end where expected", QString::fromLatin1(className)));
            return value;
        }

        QString stringContents()
        {
            // The type string has to go through sharedString(), since it may be new, and then
            // takes a number, or be a reference.
            if (sharedString() != "+")
                fail(QStringLiteral("a string object without its bytes"));
            return QString::fromUtf8(take(integer()));
        }

        // The values of one type string, read in its order.
        QVariantList nextValues(int depth)
        {
            const QByteArray types = sharedString();
            if (types.isEmpty())
                fail(QStringLiteral("a value without a type"));
            QVariantList values;
            // One type string can cover several values: ffff stands for four reals. The integer
            // letters share a branch because the head byte, not the letter, gives the stored size.
            // An unknown letter has to fail, as the length of its value is unknown and it cannot
            // be skipped.
            for (char type : types) {
                switch (type) {
                case 'c':
                case 'C':
                case 's':
                case 'S':
                case 'i':
                case 'I':
                case 'l':
                case 'L':
                case 'q':
                case 'Q':
                    values << integer();
                    break;
                case 'f':
                case 'd':
                    values << real(type);
                    break;
                case '@':
                    values << object(depth + 1);
                    break;
                case '+':
                    values << take(integer());
                    break;
                default:
                    fail(format("values of type '%c' are not read here", type));
                }
            }
            return values;
        }

        // Components may come under one type string or several, such as ffff or four times f. The
        // loop ends because nextValues() adds at least one value or throws. The result can be
        // longer than asked for; callers use the first values.
        QVariantList atLeast(qsizetype count, int depth)
        {
            QVariantList values;
            while (values.size() < count)
                values += nextValues(depth);
            return values;
        }

        Color colorContents(int depth)
        {
            // Just the first value under this type string is used, so the components must follow
            // under type strings of their own.
            const qint64 code = nextValues(depth).value(0).toLongLong();
            switch (code) {
            case CodeCalibratedRgb:
            case CodeDeviceRgb: {
                const QVariantList c = atLeast(4, depth);
                const double r = c[0].toDouble(), g = c[1].toDouble(), b = c[2].toDouble(),
                             a = c[3].toDouble();
                return code == CodeCalibratedRgb ? Color::calibratedRgb(r, g, b, a)
                                                 : Color::deviceRgb(r, g, b, a);
            }
            case CodeCalibratedWhite:
            case CodeDeviceWhite: {
                const QVariantList c = atLeast(2, depth);
                return code == CodeCalibratedWhite
                    ? Color::calibratedWhite(c[0].toDouble(), c[1].toDouble())
                    : Color::deviceWhite(c[0].toDouble(), c[1].toDouble());
            }
            case CodeNamed: {
                // The third part is a complete colour object, read through object() one level
                // deeper, so a catalogue colour inside another counts towards MaxNesting.
                const QVariantList parts = atLeast(3, depth);
                if (parts[0].typeId() != QMetaType::QString
                    || parts[1].typeId() != QMetaType::QString || !parts[2].canConvert<Color>())
                    fail(QStringLiteral("a catalog colour without its names and stand-in colour"));
                return Color::named(
                    parts[0].toString(), parts[1].toString(), parts[2].value<Color>());
            }
            default:
                fail(format("colour space %ld is not read here", code));
            }
        }

        const QByteArray &m_bytes;
        qsizetype m_pos = 0;
        bool m_bigEndian = false;
        // Type strings and class names share this one numbering.
        std::vector<QByteArray> m_strings;
        // Objects and classes in the order in which they begin.
        std::vector<Entry> m_objects;
    };

    class Writer
    {
    public:
        QByteArray finish() { return m_bytes; }

        // Picks the shortest of three forms; the value must fit into 32 bits. A single byte serves
        // from -110 up, where it cannot be mistaken for a marker: -111 is written as 81 91 FF.
        void integer(qint64 value)
        {
            if (value >= ReferenceBase && value <= 127) {
                m_bytes.append(char(qint8(value)));
            } else if (value >= -32768 && value <= 32767) {
                m_bytes.append(char(TagInt16));
                fixed(qint16(value));
            } else {
                m_bytes.append(char(TagInt32));
                fixed(qint32(value));
            }
        }

        // Whole numbers are stored as integers, others as a marked 32-bit float.
        void real(float value)
        {
            // The range test comes before the cast, which is undefined for a float outside qint32.
            // Thus 1.0 becomes the byte 01 and 0.5 becomes 83 00 00 00 3F; infinities and NaN go
            // out as floats.
            if (std::isfinite(value) && std::abs(value) < 2147483648.0f
                && value == std::trunc(value)) {
                integer(qint32(value));
                return;
            }
            quint32 bits;
            std::memcpy(&bits, &value, sizeof bits);
            m_bytes.append(char(TagReal));
            fixed(bits);
        }

        // Marks the text as new even if an equal one was written before, as Writer keeps no table
        // to refer to.
        void newString(const QByteArray &text)
        {
            m_bytes.append(char(TagNew));
            integer(text.size());
            m_bytes.append(text);
        }

        void raw(quint8 b) { m_bytes.append(char(b)); }
        void bytes(const QByteArray &b)
        {
            integer(b.size());
            m_bytes.append(b);
        }

    private:
        // Little-endian on every host, to match the signature that writeColor() puts in the
        // header.
        template <typename T> void fixed(T value)
        {
            char buffer[sizeof(T)];
            qToLittleEndian(value, buffer);
            m_bytes.append(buffer, sizeof buffer);
        }

        QByteArray m_bytes;
    };

} // namespace

std::optional<Color> readColor(const QByteArray &bytes, Error *error)
{
    try {
        return Reader(bytes).readRootColor();
    } catch (const Failure &failure) {
        // The caller may pass no error object; on success *error is left as it was.
        if (error)
            *error = Error(QString::fromLatin1(ErrorDomain), 1,
                format("The colour archive could not be read: %@.", failure.message));
        return std::nullopt;
    }
}

QByteArray writeColor(const Color &color)
{
    // The order of the calls is the format: version, signature, system version, then the type @
    // and the object with its class chain, contents and end marker. Reader takes them in the same
    // order.
    Writer w;
    w.raw(StreamVersion);
    w.bytes(LittleEndianSignature);
    w.integer(SystemVersion);
    w.newString("@");
    w.raw(TagNew); // the colour object
    w.raw(TagNew); // its class
    w.newString("NSColor");
    w.integer(0);
    w.raw(TagNew); // the superclass
    w.newString("NSObject");
    w.integer(0);
    w.raw(TagNil); // end of the class chain

    // Named colours keep this value: they are stored without their catalogue names and read back
    // as calibrated RGB.
    int code = CodeCalibratedRgb;
    switch (color.space()) {
    case Color::Space::DeviceRgb:
        code = CodeDeviceRgb;
        break;
    case Color::Space::CalibratedWhite:
        code = CodeCalibratedWhite;
        break;
    case Color::Space::DeviceWhite:
        code = CodeDeviceWhite;
        break;
    case Color::Space::CalibratedRgb:
    case Color::Space::Named:
        break;
    }
    w.newString("c");
    w.integer(code);
    // The type string precedes its values and must have one letter for each. The last letter in
    // both branches is for the alpha written after them.
    if (color.isGrey()) {
        w.newString("ff");
        w.real(float(color.whiteComponent()));
    } else {
        w.newString("ffff");
        w.real(float(color.red()));
        w.real(float(color.green()));
        w.real(float(color.blue()));
    }
    w.real(float(color.alpha()));
    w.raw(TagEndOfObject);
    return w.finish();
}

} // namespace vx::TypedStream
