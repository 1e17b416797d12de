/*
 * Converts between the binary property-list layout and QVariant trees. The reader checks the
 * trailer first, because its bounds and table sizes come from there, then follows references down
 * from the top object and caches each finished object, so one referred to many times is parsed
 * once. Its first failure records a message and unwinds as an invalid QVariant. The writer needs
 * two passes: it flattens the tree into numbered objects, sharing strings and containers, and only
 * then encodes them, since the width of a reference depends on the final number of objects.
 */
#include "platform/core/propertylistcodec.h"

#include <QHash>
#include <QStringList>

#include <cstring>
#include <limits>
#include <vector>

// The binary property-list format ("bplist00"): a header, the objects, a table of object
// offsets and a 32-byte trailer. Containers refer to their members by object index.
namespace vx::PropertyList::Codec
{

namespace
{

    constexpr qsizetype HeaderSize = 8;
    // Made up of five zero bytes, the sort version, two one-byte sizes and three eight-byte
    // numbers: 5 + 1 + 2 + 24 = 32.
    constexpr qsizetype TrailerSize = 32;

    // The high half of a marker byte is the type and the low half a size or count, so 0x53 is an
    // ASCII string of three characters. False, True and Date are complete markers whose low half
    // is fixed.
    enum Marker : uchar {
        False = 0x08,
        True = 0x09,
        Int = 0x10,
        Real = 0x20,
        Date = 0x33,
        Data = 0x40,
        AsciiString = 0x50,
        Utf16String = 0x60,
        UidMarker = 0x80,
        Array = 0xA0,
        Set = 0xC0,
        Dict = 0xD0,
    };

    // Does no bounds check, so the caller must have proved that the bytes are there. The size may
    // be at most 8, or the first bytes would be shifted out. The bytes 01 02 give 258.
    quint64 readBigEndian(const uchar *p, int size)
    {
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // Copies the bit pattern, because reading an integer through a double pointer would break the
    // language's aliasing rules.
    double doubleFromBits(quint64 bits)
    {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    // Parses one document and is then spent, since the cache, the states and the value total are
    // not reset. It holds a bare pointer into the input, so the bytes must outlive it.
    class BinaryReader
    {
    public:
        explicit BinaryReader(const QByteArray &bytes)
            : m_data(reinterpret_cast<const uchar *>(bytes.constData()))
            , m_size(bytes.size())
        {
        }

        // Writes *message only on failure, and falls back to a general text if no step recorded a
        // reason.
        QVariant read(QString *message)
        {
            QVariant value = readDocument();
            if (!value.isValid())
                *message = m_error.isEmpty()
                    ? QStringLiteral("The binary property list is corrupt.")
                    : m_error;
            return value;
        }

    private:
        // Keeps the first message, which is the one nearest the cause, while the callers above
        // unwind. Returning an invalid QVariant lets a parse step fail in one return statement.
        QVariant fail(const QString &what)
        {
            if (m_error.isEmpty())
                m_error = what;
            return {};
        }

        QVariant readDocument()
        {
            // The smallest size that passes is 8 + 32 + 1 = 41 bytes. The test must come first,
            // because the trailer's address is counted back from the end and would lie before the
            // buffer for shorter input.
            if (m_size < HeaderSize + TrailerSize + 1)
                return fail(QStringLiteral("The binary property list is truncated."));
            if (std::memcmp(m_data, "bplist00", HeaderSize) != 0)
                return fail(
                    QStringLiteral("Unsupported binary property list version \u201c%1\u201d.")
                        .arg(QString::fromLatin1(reinterpret_cast<const char *>(m_data), HeaderSize)
                                 .toHtmlEscaped()));
            // The first six trailer bytes are not looked at. Two one-byte sizes follow, then the
            // object count, the index of the top object and the position of the offset table.
            const uchar *trailer = m_data + m_size - TrailerSize;
            m_offsetSize = trailer[6];
            m_refSize = trailer[7];
            m_objectCount = readBigEndian(trailer + 8, 8);
            const quint64 top = readBigEndian(trailer + 16, 8);
            m_tableOffset = readBigEndian(trailer + 24, 8);
            // The start of the trailer is the upper limit for the contents of objects, which keeps
            // their reads inside the buffer.
            m_objectsEnd = quint64(m_size - TrailerSize);
            // More than 8 bytes would not fit the 64-bit result of readBigEndian(), and a size of
            // zero would divide by zero in the checks below and in references().
            if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
                return fail(QStringLiteral("The binary property list trailer is corrupt."));
            // Divides the room instead of multiplying the count, since a huge count times the
            // offset size could wrap round and pass. With 100 bytes of room and 2-byte offsets, at
            // most 50 objects are allowed. The order matters: the subtraction is valid only once
            // the table is known to start before the trailer.
            if (m_tableOffset < quint64(HeaderSize) || m_tableOffset > m_objectsEnd
                || m_objectCount == 0
                || m_objectCount > (m_objectsEnd - m_tableOffset) / quint64(m_offsetSize)
                || top >= m_objectCount)
                return fail(QStringLiteral("The binary property list offset table is corrupt."));
            // The count has just been limited by the size of the input, so a short file cannot ask
            // for huge vectors here.
            m_cache.resize(m_objectCount);
            m_state.assign(m_objectCount, State::Unread);
            m_weight.assign(m_objectCount, 0);
            return object(top, 0);
        }

        // Expects an index below m_objectCount, which readDocument() checks for the top object and
        // reference() for the others.
        bool objectOffset(quint64 index, quint64 *offset)
        {
            *offset = readBigEndian(
                m_data + m_tableOffset + index * quint64(m_offsetSize), m_offsetSize);
            // An object must start after the header and before the table, so its marker byte can
            // be read without another check.
            if (*offset < quint64(HeaderSize) || *offset >= m_tableOffset) {
                fail(QStringLiteral("Object %1 lies outside the object area.").arg(index));
                return false;
            }
            return true;
        }

        // Compares by subtraction because the sum could wrap: at 10 with a length of 2^64 - 1, the
        // sum would be 9 and seem to fit.
        bool available(quint64 at, quint64 length) const
        {
            return at <= m_objectsEnd && length <= m_objectsEnd - at;
        }

        // The element count of a variable-length object: the low nibble, or an integer after it.
        bool count(uchar info, quint64 *at, quint64 *result)
        {
            // A low half of 0 to 14 is the count itself, while 15 announces an integer object
            // holding it. For 5F 10 14 the size is 1 << 0 = 1 byte and the count is 0x14 = 20. In
            // that case *at moves on by 2, to the first byte of the contents.
            if (info != 0x0F) {
                *result = info;
                return true;
            }
            if (!available(*at, 1) || (m_data[*at] & 0xF0) != Int || (m_data[*at] & 0x0F) > 3) {
                fail(QStringLiteral("Malformed object length."));
                return false;
            }
            const int size = 1 << (m_data[*at] & 0x0F);
            if (!available(*at + 1, quint64(size))) {
                fail(QStringLiteral("Object length runs past the end of the data."));
                return false;
            }
            *result = readBigEndian(m_data + *at + 1, size);
            *at += 1 + quint64(size);
            return true;
        }

        // Reads without a bounds check, since references() has already proved the room. The index
        // test is what keeps later lookups in the cache, state and weight vectors in range.
        bool reference(quint64 at, quint64 *index)
        {
            *index = readBigEndian(m_data + at, m_refSize);
            if (*index >= m_objectCount) {
                fail(
                    QStringLiteral("Reference to object %1 of %2.").arg(*index).arg(m_objectCount));
                return false;
            }
            return true;
        }

        QVariant object(quint64 index, int depth)
        {
            // Limits the recursion through parseObject(), so that deep nesting in the input cannot
            // exhaust the stack.
            if (depth > MaxDepth)
                return fail(QStringLiteral("Nesting is too deep."));
            // A cached object is not parsed again but is still charged at its full weight.
            // Otherwise a tiny file could stand for a huge tree: 21 objects in a chain, each array
            // naming the next one twice, amount to 2097151 values.
            if (m_state[index] == State::Read)
                return countValues(m_weight[index]) ? m_cache[index] : QVariant();
            // Arriving at an object that is still being read means the path led back to it through
            // its own members.
            if (m_state[index] == State::Reading)
                return fail(QStringLiteral("Object %1 contains itself.").arg(index));
            // Must be set before the members are read, or a cycle would go unnoticed until the
            // depth limit.
            m_state[index] = State::Reading;
            // Everything read below this object adds to m_expanded; that, with the object
            // itself, is what one more reference to it costs.
            const quint64 before = m_expanded;
            QVariant value = parseObject(index, depth);
            // The object counts itself after its members and before its weight is taken, so the
            // weight includes it. After a failure the state stays at Reading, which does no harm
            // because each caller stops at the first invalid value.
            if (!value.isValid() || !countValues(1))
                return {};
            m_state[index] = State::Read;
            m_cache[index] = value;
            // An array naming one string twice weighs 3: the string read once, its weight of 1
            // charged again for the second reference, and the array itself.
            m_weight[index] = m_expanded - before;
            return value;
        }

        // Adds values to the ones read so far; false (and the error) past the budget.
        bool countValues(quint64 values)
        {
            // The sum cannot wrap: the total was within the budget before, and a weight is
            // recorded only for an object that stayed within it.
            m_expanded += values;
            if (m_expanded <= NodeBudget)
                return true;
            fail(QStringLiteral("The property list holds more than %1 values once its shared "
                                "objects are counted.")
                     .arg(NodeBudget));
            return false;
        }

        QVariant parseObject(quint64 index, int depth)
        {
            quint64 at = 0;
            if (!objectOffset(index, &at))
                return {};
            // From here on the position is that of the byte after the marker, which is what the
            // parse methods below expect.
            const uchar marker = m_data[at++];
            const uchar type = marker & 0xF0;
            const uchar info = marker & 0x0F;
            switch (type) {
            case 0x00:
                // Of this group only the booleans are accepted. A null object could not be passed
                // up anyway, since an invalid QVariant already means failure.
                if (marker == False || marker == True)
                    return QVariant(marker == True);
                return fail(QStringLiteral("Unsupported object marker 0x%1.")
                                .arg(marker, 2, 16, QLatin1Char('0')));
            case Int:
                return integer(info, at);
            case Real:
                return real(info, at);
            // Only the high half has been matched here, and date() compares the whole marker.
            case 0x30:
                return date(marker, at);
            case Data:
            case AsciiString:
            case Utf16String:
                return bytesObject(type, info, at);
            case UidMarker: {
                // The low half is the size less one, so 0x80 has one byte and 0x81 two. Sizes
                // above 8 would not fit the value of a Uid.
                const int size = info + 1;
                if (size > 8 || !available(at, quint64(size)))
                    return fail(QStringLiteral("Malformed UID."));
                return QVariant::fromValue(Uid { readBigEndian(m_data + at, size) });
            }
            // A set is read as an array in its stored order. Its set nature is not kept, so
            // writing the value again gives an array.
            case Array:
            case Set:
                return array(info, at, depth);
            case Dict:
                return dictionary(info, at, depth);
            default:
                return fail(QStringLiteral("Unsupported object marker 0x%1.")
                                .arg(marker, 2, 16, QLatin1Char('0')));
            }
        }

        QVariant integer(uchar info, quint64 at)
        {
            if (info > 4)
                return fail(QStringLiteral("Unsupported integer size."));
            // The low half is a power of two: 0 to 4 give 1, 2, 4, 8 and 16 bytes.
            const int size = 1 << info;
            if (!available(at, quint64(size)))
                return fail(QStringLiteral("Integer runs past the end of the data."));
            // Short integers are unsigned, so the single byte FF is 255 and not -1. Widening to
            // qint64 cannot turn them negative.
            if (size < 8)
                return QVariant(qint64(readBigEndian(m_data + at, size)));
            if (size == 8) {
                // Eight-byte integers are signed two's complement.
                const quint64 bits = readBigEndian(m_data + at, 8);
                // The top bit serves as the sign flag, so integerVariant() returns a qint64 for
                // each value of this size.
                return integerVariant({ bits, bool(bits >> 63) });
            }
            // Sixteen bytes hold values beyond the signed range: the high half is zero for
            // large unsigned values and all ones for a sign-extended negative value.
            const quint64 high = readBigEndian(m_data + at, 8);
            const quint64 low = readBigEndian(m_data + at + 8, 8);
            if (high == 0)
                return integerVariant({ low, false });
            // The low half must have its top bit set too. If it were clear, the number would lie
            // below the smallest qint64, and dropping the high half would turn it into a positive
            // one.
            if (high == std::numeric_limits<quint64>::max() && (low >> 63))
                return integerVariant({ low, true });
            return fail(QStringLiteral("Integer too large for 64 bits."));
        }

        // Four-byte values are widened to double, which is exact. Other sizes and truncated data
        // share the error at the end.
        QVariant real(uchar info, quint64 at)
        {
            if (info == 2 && available(at, 4)) {
                const quint32 bits = quint32(readBigEndian(m_data + at, 4));
                float f;
                std::memcpy(&f, &bits, sizeof f);
                return QVariant(double(f));
            }
            if (info == 3 && available(at, 8))
                return QVariant(doubleFromBits(readBigEndian(m_data + at, 8)));
            return fail(QStringLiteral("Malformed real."));
        }

        QVariant date(uchar marker, quint64 at)
        {
            if (marker != Date || !available(at, 8))
                return fail(QStringLiteral("Malformed date."));
            bool ok = false;
            const QDateTime d
                = dateFromReferenceSeconds(doubleFromBits(readBigEndian(m_data + at, 8)), &ok);
            // Reached for NaN, infinities and magnitudes beyond the limit in
            // dateFromReferenceSeconds(), any of which eight arbitrary bytes can encode.
            if (!ok)
                return fail(QStringLiteral("Date out of range."));
            return QVariant(d);
        }

        QVariant bytesObject(uchar type, uchar info, quint64 at)
        {
            quint64 n = 0;
            if (!count(info, &at, &n))
                return {};
            // The count of a UTF-16 string is in units of two bytes, not in bytes.
            const quint64 unit = type == Utf16String ? 2 : 1;
            // Dividing the room avoids a wrap in n * 2. The subtraction is sound because count()
            // never moves the position past m_objectsEnd.
            if (n > (m_objectsEnd - at) / unit)
                return fail(QStringLiteral("Object runs past the end of the data."));
            const char *p = reinterpret_cast<const char *>(m_data + at);
            if (type == Data)
                return QVariant(QByteArray(p, qsizetype(n)));
            // Bytes from 0x80 up are taken as the Latin-1 characters of the same number and are
            // not refused.
            if (type == AsciiString)
                return QVariant(QString::fromLatin1(p, qsizetype(n)));
            // The string may start uninitialised because the loop fills all n units. Going through
            // readBigEndian() makes the result independent of the machine's byte order.
            QString s(qsizetype(n), Qt::Uninitialized);
            for (quint64 i = 0; i < n; ++i)
                s[qsizetype(i)] = QChar(char16_t(readBigEndian(m_data + at + 2 * i, 2)));
            return QVariant(s);
        }

        // Reads `n` references starting at `at`, checking that they fit.
        bool references(uchar info, quint64 *at, quint64 multiple, std::vector<quint64> *refs)
        {
            quint64 n = 0;
            if (!count(info, at, &n))
                return false;
            const quint64 room = (m_objectsEnd - *at) / quint64(m_refSize);
            // For a dictionary each entry needs two references, so 10 bytes of room with 1-byte
            // references allow 5 entries. The test comes before the resize, which keeps the
            // allocation in proportion to the input.
            if (n > room / multiple) {
                fail(QStringLiteral("Container runs past the end of the data."));
                return false;
            }
            refs->resize(n * multiple);
            for (quint64 i = 0; i < n * multiple; ++i)
                if (!reference(*at + i * quint64(m_refSize), &(*refs)[i]))
                    return false;
            return true;
        }

        QVariant array(uchar info, quint64 at, int depth)
        {
            std::vector<quint64> refs;
            if (!references(info, &at, 1, &refs))
                return {};
            QVariantList list;
            list.reserve(qsizetype(refs.size()));
            for (quint64 ref : refs) {
                QVariant item = object(ref, depth + 1);
                // One bad member fails the whole array, so no partial list is handed up.
                if (!item.isValid())
                    return {};
                list.append(item);
            }
            return QVariant(list);
        }

        QVariant dictionary(uchar info, quint64 at, int depth)
        {
            std::vector<quint64> refs;
            if (!references(info, &at, 2, &refs))
                return {};
            // All keys come first and then all values. With two entries the references are key 0,
            // key 1, value 0, value 1, so the value for entry i is at n + i.
            const size_t n = refs.size() / 2;
            QVariantMap map;
            for (size_t i = 0; i < n; ++i) {
                const QVariant key = object(refs[i], depth + 1);
                if (!key.isValid())
                    return {};
                // Any object can be referred to as a key, but QVariantMap takes only strings, so
                // other types are refused and not converted.
                if (key.typeId() != QMetaType::QString)
                    return fail(QStringLiteral("A dictionary key is not a string."));
                QVariant item = object(refs[n + i], depth + 1);
                if (!item.isValid())
                    return {};
                // When a key occurs twice, the later entry replaces the earlier one.
                map.insert(key.toString(), item);
            }
            return QVariant(map);
        }

        // Reading marks the objects on the path from the top to the current one, which is how
        // object() recognises a cycle.
        enum class State : uchar { Unread, Reading, Read };

        const uchar *m_data;
        qsizetype m_size;
        int m_offsetSize = 0;
        int m_refSize = 0;
        quint64 m_objectCount = 0;
        quint64 m_tableOffset = 0;
        quint64 m_objectsEnd = 0;
        // Indexed by object number, like the weights and the states. The three are sized together
        // in readDocument() and do not grow afterwards.
        std::vector<QVariant> m_cache;
        // What each read object stands for: itself and everything below it, shared or not.
        std::vector<quint64> m_weight;
        // Values counted so far, with shared objects counted for each reference. It only rises,
        // and object() takes differences of it to get weights.
        quint64 m_expanded = 0;
        std::vector<State> m_state;
        QString m_error;
    };

    // Gives the smallest width of 1, 2, 4 or 8 bytes that holds the value, since the integer
    // markers can express only powers of two. 70000 needs 3 bytes and gets 4, and zero gets 1. The
    // n < 8 test also prevents a shift by 64, which is undefined.
    int bytesNeeded(quint64 v)
    {
        int n = 1;
        while (n < 8 && (v >> (8 * n)) != 0)
            ++n;
        return n == 3 ? 4 : (n > 4 ? 8 : n);
    }

    // Serves one call of finish(), since the objects and the lookup tables are not cleared
    // afterwards.
    class BinaryWriter
    {
    public:
        QByteArray finish(const QVariant &root)
        {
            // Has to be complete before anything is encoded: containers are written with
            // references of m_refSize bytes, and that follows from the final count.
            flatten(root);
            const quint64 objectCount = quint64(m_objects.size());
            // The largest index is one less than the count, so 256 objects still fit one-byte
            // references. The root always adds an object, so the subtraction cannot wrap.
            m_refSize = bytesNeeded(objectCount - 1);

            m_out = QByteArrayLiteral("bplist00");
            std::vector<quint64> offsets;
            offsets.reserve(m_objects.size());
            for (const Object &o : m_objects) {
                offsets.push_back(quint64(m_out.size()));
                encode(o);
            }
            const quint64 tableOffset = quint64(m_out.size());
            // The table lies behind all the objects, so a width that holds its position also holds
            // each of their offsets.
            const int offsetSize = bytesNeeded(tableOffset);
            for (quint64 offset : offsets)
                appendBigEndian(offset, offsetSize);

            m_out.append(5, '\0');
            m_out += char(0); // sort version
            m_out += char(offsetSize);
            m_out += char(m_refSize);
            appendBigEndian(objectCount, 8);
            appendBigEndian(0, 8); // the root is object 0
            appendBigEndian(tableOffset, 8);
            return m_out;
        }

    private:
        // The references stay empty for scalars. A dictionary holds its keys first and then its
        // values in the same order, and an array holds its items in order.
        struct Object {
            QVariant value;
            Kind kind;
            std::vector<quint64> refs;
        };

        // Returns an index and not a pointer, because the vector may move its elements when it
        // grows.
        quint64 add(const QVariant &value, Kind kind)
        {
            m_objects.push_back({ value, kind, {} });
            return quint64(m_objects.size() - 1);
        }

        // Equal strings (dictionary keys above all) are written once and shared.
        quint64 stringObject(const QString &s)
        {
            const auto found = m_strings.constFind(s);
            if (found != m_strings.cend())
                return *found;
            const quint64 index = add(QVariant(s), Kind::String);
            m_strings.insert(s, index);
            return index;
        }

        template <typename Map> quint64 flattenDictionary(const QVariant &value, const Map &map)
        {
            // The container takes its number before its members do, so the root ends up as object
            // 0, as the trailer states.
            const quint64 index = add(value, Kind::Dictionary);
            QStringList keys = map.keys();
            // A hash has no stable order, so sorting makes the output for equal contents
            // independent of it.
            keys.sort();
            std::vector<quint64> refs;
            refs.reserve(keys.size() * 2);
            // Keys and values go in two separate loops because the format lists all key references
            // before the first value reference.
            for (const QString &key : keys)
                refs.push_back(stringObject(key));
            for (const QString &key : keys)
                refs.push_back(flatten(map.value(key)));
            // The element is looked up again by index, since flattening the members may have moved
            // the vector's storage.
            m_objects[index].refs = std::move(refs);
            return index;
        }

        // Returns the number of the object that stands for the value. Apart from containers and
        // strings nothing is merged, so two equal integers become two objects.
        quint64 flatten(const QVariant &value)
        {
            // A container that several others share is written once and referred to from each.
            const void *storage = sharedStorage(value);
            if (storage) {
                const auto found = m_containers.constFind(storage);
                if (found != m_containers.cend())
                    return *found;
            }
            const quint64 index = flattenOnce(value);
            // Remembered only when its members are numbered too. The address stays meaningful
            // because the caller's root keeps the shared data alive throughout.
            if (storage)
                m_containers.insert(storage, index);
            return index;
        }

        quint64 flattenOnce(const QVariant &value)
        {
            const Kind kind = kindOf(value);
            switch (kind) {
            case Kind::Dictionary:
                if (value.typeId() == QMetaType::QVariantHash)
                    return flattenDictionary(value, value.toHash());
                return flattenDictionary(value, value.toMap());
            case Kind::Array: {
                const quint64 index = add(value, kind);
                // toList() also turns a string list into plain items, which then pass through
                // stringObject() and are shared like other strings.
                const QVariantList list = value.toList();
                std::vector<quint64> refs;
                refs.reserve(list.size());
                for (const QVariant &item : list)
                    refs.push_back(flatten(item));
                m_objects[index].refs = std::move(refs);
                return index;
            }
            case Kind::String:
                // Values use the same table as keys, so a string that occurs as both is written
                // once.
                return stringObject(value.toString());
            default:
                return add(value, kind);
            }
        }

        void appendBigEndian(quint64 v, int size)
        {
            for (int i = size - 1; i >= 0; --i)
                m_out += char((v >> (8 * i)) & 0xFF);
        }

        void appendDouble(double d)
        {
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            appendBigEndian(bits, 8);
        }

        void marker(uchar type, quint64 count)
        {
            // A count of 14 still fits the marker, as in 0x5E for a string. From 15 on the low
            // half is 0x0F and an integer follows, so 15 gives 5F 10 0F, which count() reads back.
            if (count < 15) {
                m_out += char(type | uchar(count));
                return;
            }
            m_out += char(type | 0x0F);
            appendUnsigned(count);
        }

        void appendUnsigned(quint64 v)
        {
            const int size = bytesNeeded(v);
            // The marker holds the power of two and not the size. 300 needs two bytes, so it is
            // written as 11 01 2C.
            const int power = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
            m_out += char(Int | power);
            appendBigEndian(v, size);
        }

        void encodeInteger(IntegerValue v)
        {
            // Negative values take the full eight bytes, because shorter integers are read as
            // unsigned and a one-byte -1 would come back as 255.
            if (v.negative) {
                m_out += char(Int | 3);
                appendBigEndian(v.bits, 8);
            } else if (v.bits > quint64(std::numeric_limits<qint64>::max())) {
                // An eight-byte integer would read back as negative.
                m_out += char(Int | 4);
                appendBigEndian(0, 8);
                appendBigEndian(v.bits, 8);
            } else {
                appendUnsigned(v.bits);
            }
        }

        void encodeString(const QString &s)
        {
            bool ascii = true;
            // The limit is 0x80 and not the Latin-1 range, so a string with an accented letter is
            // written as UTF-16. An empty string counts as ASCII and becomes the single marker
            // 0x50.
            for (QChar c : s)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii) {
                marker(AsciiString, quint64(s.size()));
                m_out += s.toLatin1();
                return;
            }
            // The count is in UTF-16 units, so a character outside the basic plane counts as two,
            // which matches how bytesObject() reads it.
            marker(Utf16String, quint64(s.size()));
            for (QChar c : s)
                appendBigEndian(c.unicode(), 2);
        }

        // Appends the marker and contents of one object. finish() notes the offset just before
        // each call, so the bytes of an object must be written in one piece.
        void encode(const Object &o)
        {
            switch (o.kind) {
            case Kind::Dictionary:
                // The count is that of the entries, and each entry has two references.
                marker(Dict, o.refs.size() / 2);
                break;
            case Kind::Array:
                marker(Array, o.refs.size());
                break;
            case Kind::String:
                encodeString(o.value.toString());
                break;
            case Kind::Integer:
                encodeInteger(integerOf(o.value));
                break;
            case Kind::Real:
                // Reals always take eight bytes, so a double keeps its exact bits.
                m_out += char(Real | 3);
                appendDouble(o.value.toDouble());
                break;
            case Kind::Boolean:
                m_out += char(o.value.toBool() ? True : False);
                break;
            case Kind::Data: {
                const QByteArray data = o.value.toByteArray();
                marker(Data, quint64(data.size()));
                m_out += data;
                break;
            }
            case Kind::Date:
                m_out += char(Date);
                appendDouble(referenceSecondsFromDate(o.value.toDateTime()));
                break;
            case Kind::Uid: {
                const quint64 v = o.value.value<Uid>().value;
                const int size = bytesNeeded(v);
                // The low half is the size less one, so a Uid of 300 is written as 81 01 2C.
                m_out += char(UidMarker | (size - 1));
                appendBigEndian(v, size);
                break;
            }
            // Adds no bytes and relies on the check in write(), which refuses such values before
            // they get here.
            case Kind::Invalid:
                break;
            }
            // Follows the count that the container branches wrote. For scalars the list is empty
            // and nothing is added.
            for (quint64 ref : o.refs)
                appendBigEndian(ref, m_refSize);
        }

        // The position in this vector is the object number used in references and in the offset
        // table, so entries are only ever appended.
        std::vector<Object> m_objects;
        QHash<QString, quint64> m_strings;
        // Maps the address from sharedStorage() to the object number already given to that
        // container.
        QHash<const void *, quint64> m_containers;
        // Holds its real value only once finish() has flattened the tree, and encode() depends on
        // that.
        int m_refSize = 1;
        QByteArray m_out;
    };

} // namespace

// Expects a non-null message pointer, which is written only when the result is invalid.
QVariant readBinary(const QByteArray &bytes, QString *message)
{
    return BinaryReader(bytes).read(message);
}

// Expects a value that findInvalid() has passed. There is no failure result here, and the depth of
// the recursion is not checked again.
QByteArray writeBinary(const QVariant &value)
{
    return BinaryWriter().finish(value);
}

} // namespace vx::PropertyList::Codec
