/*
 * Turns property lists into QVariant trees and back, for bytes in memory and for files. Reading
 * looks at the first bytes to choose the binary or the XML codec. Writing first walks the value
 * for types a property list cannot hold, then passes it to the codec of the chosen format, and a
 * file write hands the bytes on to writeFileAtomically(). The Codec functions at the top decide
 * which kind a QVariant is and convert integers and dates, so that the checks, the normaliser and
 * the binary codec agree. The two checking walks remember the containers they have met, so a
 * shared subtree is examined once.
 */
#include "platform/core/propertylist.h"

#include "platform/core/atomicfile.h"
#include "platform/core/propertylistcodec.h"
#include "platform/core/valueconversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <limits>

namespace vx
{

namespace PropertyList::Codec
{

    // Numbers are tested first through ValueConversion, so the switch sees only what those two
    // tests turn down. Uid is compared in the default branch because the id of a custom metatype
    // is assigned at run time and cannot be a case label.
    Kind kindOf(const QVariant &value)
    {
        if (ValueConversion::isInteger(value))
            return Kind::Integer;
        if (ValueConversion::isReal(value))
            return Kind::Real;
        switch (value.typeId()) {
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return Kind::Dictionary;
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return Kind::Array;
        case QMetaType::QString:
            return Kind::String;
        // Character types are stored as the small integers they hold.
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Char:
            return Kind::Integer;
        case QMetaType::Bool:
            return Kind::Boolean;
        case QMetaType::QByteArray:
            return Kind::Data;
        case QMetaType::QDateTime:
            // An invalid date has no point in time to write, so it counts as no property-list
            // value at all and findInvalid() reports it.
            return value.toDateTime().isValid() ? Kind::Date : Kind::Invalid;
        default:
            if (value.typeId() == qMetaTypeId<Uid>())
                return Kind::Uid;
            return Kind::Invalid;
        }
    }

    // Gives an address that identifies a container's data. Copies of a Qt list or map share their
    // elements until one copy is changed, so two values with the same address hold the same
    // contents. Null means there is no identity to compare: scalars, hashes, string lists, and
    // empty containers, which have no first element to point at.
    const void *sharedStorage(const QVariant &value)
    {
        if (value.typeId() == QMetaType::QVariantList) {
            const auto *list = static_cast<const QVariantList *>(value.constData());
            return list->isEmpty() ? nullptr : list->constData();
        }
        if (value.typeId() == QMetaType::QVariantMap) {
            const auto *map = static_cast<const QVariantMap *>(value.constData());
            return map->isEmpty() ? nullptr : &map->constBegin().value();
        }
        return nullptr;
    }

    // Keeps the 64 bits and the sign apart. A qint64 of -1 and the largest quint64 both give bits
    // of all ones, and only the negative flag tells them apart. Unsigned types go through
    // toULongLong() so that values above the signed maximum keep their bits.
    IntegerValue integerOf(const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::ULong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return { value.toULongLong(), false };
        default: {
            const qint64 v = value.toLongLong();
            return { quint64(v), v < 0 };
        }
        }
    }

    // The way back from integerOf(). The flag is tested first because the bits of a negative
    // number also lie above the signed maximum: all ones with the flag set must give -1, not
    // 18446744073709551615.
    QVariant integerVariant(IntegerValue value)
    {
        if (value.negative || value.bits <= quint64(std::numeric_limits<qint64>::max()))
            return QVariant(qint64(value.bits));
        return QVariant(quint64(value.bits));
    }

    // Values that are not finite, or are 1e14 or more in magnitude, set *ok to false and give an
    // invalid date. The ok pointer is written without a test, so it must not be null.
    QDateTime dateFromReferenceSeconds(double seconds, bool *ok)
    {
        // Wide enough for any real date, narrow enough that the millisecond count cannot overflow.
        constexpr double limit = 1e14;
        *ok = std::isfinite(seconds) && std::fabs(seconds) < limit;
        if (!*ok)
            return {};
        // Rounds to the nearest millisecond, because a stored fraction is seldom exact in binary:
        // a product of 1000.9999 becomes 1001, where truncation would lose a millisecond on each
        // round trip.
        const qint64 msecs
            = qint64(std::llround(seconds * 1000.0)) + ReferenceDateOffsetSeconds * 1000;
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    }

    // Subtracts while still in whole milliseconds and divides last, so the difference itself is
    // exact. A date 1500 ms after the reference gives 1.5.
    double referenceSecondsFromDate(const QDateTime &date)
    {
        return double(date.toMSecsSinceEpoch() - ReferenceDateOffsetSeconds * 1000) / 1000.0;
    }

} // namespace PropertyList::Codec

namespace PropertyList
{

    namespace
    {

        // The codes below are numbered within this domain, and setError() attaches it to each
        // error it builds.
        constexpr const char *CocoaErrorDomain = "NSCocoaErrorDomain";
        constexpr qint64 PropertyListReadCorruptError = 3840;
        constexpr qint64 PropertyListWriteInvalidError = 3851;
        constexpr qint64 FileReadNoSuchFileError = 260;
        constexpr qint64 FileReadNoPermissionError = 257;
        constexpr qint64 FileReadUnknownError = 256;

        // Leaves out the version digits on purpose of the test in read(): a binary list of another
        // version still reaches the binary reader, which names the version in its message, instead
        // of failing as malformed XML.
        const QByteArray BinaryMagic = QByteArrayLiteral("bplist");

        // Accepts a null error, so callers can pass on their own optional pointer unchecked. An
        // empty detail or path adds no key, so a key that is present has text.
        void setError(Error *error, qint64 code, const QString &description,
            const QString &detail = {}, const QString &path = {})
        {
            if (!error)
                return;
            QVariantMap info { { LocalizedDescriptionKey, description } };
            if (!detail.isEmpty())
                info.insert(QStringLiteral("NSDebugDescription"), detail);
            if (!path.isEmpty())
                info.insert(FilePathErrorKey, path);
            *error = Error(QString::fromLatin1(CocoaErrorDomain), code, info);
        }

        // Names the two cases where the metatype's own name does not help: an invalid QVariant has
        // none, and an invalid date would be reported under a type that is normally accepted.
        QString invalidTypeName(const QVariant &value)
        {
            if (!value.isValid())
                return QStringLiteral("null");
            if (value.typeId() == QMetaType::QDateTime)
                return QStringLiteral("invalid date");
            return QString::fromLatin1(value.typeName());
        }

        // True the first time a walk meets a shared container, false after: a container that
        // several others hold is looked into once.
        bool firstVisit(const QVariant &value, QSet<const void *> *seen)
        {
            const void *storage = Codec::sharedStorage(value);
            // Without an address to remember, the value counts as new at each occurrence and is
            // looked at again.
            if (!storage)
                return true;
            if (seen->contains(storage))
                return false;
            // The bare address is enough because the root value outlives the walk and keeps its
            // containers alive, so no address can pass to another container meanwhile.
            seen->insert(storage);
            return true;
        }

        // Finds the first value that is not a property-list type, for the error message.
        bool findInvalid(
            const QVariant &value, QString *typeName, QSet<const void *> *seen, int depth = 0)
        {
            using Codec::Kind;
            // Bounds the recursion, so that a very deep value ends in an error instead of
            // exhausting the stack. The text takes the place of a type name in the message of
            // write().
            if (depth > Codec::MaxDepth) {
                *typeName = QStringLiteral("nesting too deep");
                return true;
            }
            // Nothing is missed by skipping here, because an invalid value inside the container
            // would have ended the walk at the first visit.
            if (!firstVisit(value, seen))
                return false;
            switch (Codec::kindOf(value)) {
            case Kind::Invalid:
                *typeName = invalidTypeName(value);
                return true;
            case Kind::Dictionary: {
                if (value.typeId() == QMetaType::QVariantHash) {
                    const QVariantHash hash = value.toHash();
                    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                        if (findInvalid(it.value(), typeName, seen, depth + 1))
                            return true;
                    return false;
                }
                const QVariantMap map = value.toMap();
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    if (findInvalid(it.value(), typeName, seen, depth + 1))
                        return true;
                return false;
            }
            case Kind::Array: {
                // A string list can hold nothing but strings, so there is nothing to look into.
                if (value.typeId() == QMetaType::QStringList)
                    return false;
                const QVariantList list = value.toList();
                for (const QVariant &item : list)
                    if (findInvalid(item, typeName, seen, depth + 1))
                        return true;
                return false;
            }
            default:
                return false;
            }
        }

        // Works on UTF-16 units. The pair D83D DE00 is accepted as one character, while D83D alone
        // falls through to the surrogate test and fails the text.
        bool textFitsXml(QStringView text)
        {
            const qsizetype n = text.size();
            for (qsizetype i = 0; i < n; ++i) {
                const char16_t c = text.at(i).unicode();
                if (QChar::isHighSurrogate(c) && i + 1 < n
                    && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                    // Steps over the low half of the pair, which would fail as an unpaired
                    // surrogate if it were looked at by itself.
                    ++i;
                    continue;
                }
                if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || QChar::isSurrogate(c)
                    || c == 0xfffe || c == 0xffff)
                    return false;
            }
            return true;
        }

        bool valueFitsXml(const QVariant &value, QSet<const void *> *seen, int depth = 0)
        {
            using Codec::Kind;
            if (depth > Codec::MaxDepth)
                return true; // refused by the writer anyway
            // A seen container already passed, since text that does not fit stops the whole walk.
            if (!firstVisit(value, seen))
                return true;
            switch (Codec::kindOf(value)) {
            case Kind::Dictionary: {
                // toMap() also converts a hash, so both dictionary types take this one path. Keys
                // are tested as well as values, because both end up as XML text.
                const QVariantMap map = value.toMap();
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    if (!textFitsXml(it.key()) || !valueFitsXml(it.value(), seen, depth + 1))
                        return false;
                return true;
            }
            case Kind::Array: {
                const QVariantList list = value.toList();
                for (const QVariant &item : list)
                    if (!valueFitsXml(item, seen, depth + 1))
                        return false;
                return true;
            }
            case Kind::String:
                return textFitsXml(value.toString());
            // Kinds without text answer true, and so do values of no property-list type, which are
            // the concern of isValid().
            default:
                return true;
            }
        }

        QString fileDisplayName(const QString &path)
        {
            return QFileInfo(path).fileName();
        }

    } // namespace

    bool fitsXml(const QVariant &value)
    {
        QSet<const void *> seen;
        return valueFitsXml(value, &seen);
    }

    // Runs the same walk as write(), so a value that passes here also passes the check made there.
    // The type name is needed only for an error message and is dropped.
    bool isValid(const QVariant &value)
    {
        QString unused;
        QSet<const void *> seen;
        return !findInvalid(value, &unused, &seen);
    }

    // Rebuilds the tree from the leaves up. It has no depth limit of its own and returns unknown
    // types unchanged, so it relies on a value that has passed isValid().
    QVariant normalized(const QVariant &value)
    {
        using Codec::Kind;
        switch (Codec::kindOf(value)) {
        case Kind::Dictionary: {
            QVariantMap map;
            if (value.typeId() == QMetaType::QVariantHash) {
                const QVariantHash hash = value.toHash();
                for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                    map.insert(it.key(), normalized(it.value()));
            } else {
                map = value.toMap();
                // begin() detaches this copy, so the assignments leave the caller's map alone.
                // Only values are replaced, never keys, so the iterator stays valid.
                for (auto it = map.begin(); it != map.end(); ++it)
                    *it = normalized(*it);
            }
            return map;
        }
        case Kind::Array: {
            QVariantList list = value.toList();
            for (QVariant &item : list)
                item = normalized(item);
            return list;
        }
        case Kind::Integer:
            // The two conversions together settle the type by the number: an unsigned 7 and a
            // short 7 both become a qint64 7.
            return Codec::integerVariant(Codec::integerOf(value));
        case Kind::Real:
            return QVariant(value.toDouble());
        case Kind::Date:
            return QVariant(value.toDateTime().toUTC());
        default:
            return value;
        }
    }

    // An invalid QVariant is the failure sign throughout, which works because no property-list
    // value is represented by one. *format is set only on success.
    QVariant read(const QByteArray &bytes, Error *error, Format *format)
    {
        if (bytes.isEmpty()) {
            setError(error, PropertyListReadCorruptError,
                QStringLiteral("The data couldn\u2019t be read because it is empty."),
                QStringLiteral("The input holds no bytes."));
            return {};
        }
        const bool binary = bytes.startsWith(BinaryMagic);
        QString message;
        QVariant value
            = binary ? Codec::readBinary(bytes, &message) : Codec::readXml(bytes, &message);
        if (!value.isValid()) {
            setError(error, PropertyListReadCorruptError,
                QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the "
                               "correct format."),
                message);
            return {};
        }
        if (format)
            *format = binary ? Format::Binary : Format::Xml;
        // Clears whatever an earlier call left in the caller's object, so an error seen afterwards
        // belongs to this call.
        if (error)
            *error = Error();
        return value;
    }

    QVariant readFile(const QString &path, Error *error, Format *format)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            const QString name = fileDisplayName(path);
            switch (file.error()) {
            case QFileDevice::OpenError:
                // OpenError covers several causes, so existence is tested separately. A file that
                // is there but did not open goes on to the general message below.
                if (!QFileInfo::exists(path)) {
                    setError(error, FileReadNoSuchFileError,
                        QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because "
                                       "there is no such file.")
                            .arg(name),
                        file.errorString(), path);
                    return {};
                }
                break;
            case QFileDevice::PermissionsError:
                setError(error, FileReadNoPermissionError,
                    QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because you "
                                   "don\u2019t have permission to view it.")
                        .arg(name),
                    file.errorString(), path);
                return {};
            default:
                break;
            }
            setError(error, FileReadUnknownError,
                QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened.").arg(name),
                file.errorString(), path);
            return {};
        }
        const QByteArray bytes = file.readAll();
        // A local error is used so that the code and the codec's detail are available even if the
        // caller passed null, and can be put into a message that names the file.
        Error readError;
        QVariant value = read(bytes, &readError, format);
        if (!value.isValid()) {
            setError(error, readError.code,
                QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because it "
                               "isn\u2019t in the correct format.")
                    .arg(fileDisplayName(path)),
                readError.userInfo.value(QStringLiteral("NSDebugDescription")).toString(), path);
            return {};
        }
        if (error)
            *error = Error();
        return value;
    }

    QByteArray write(const QVariant &value, Format format, Error *error)
    {
        QString typeName;
        QSet<const void *> seen;
        // The check has to come before encoding. The binary writer emits no bytes for an invalid
        // kind, which would leave that object's offset pointing at whatever follows it.
        if (findInvalid(value, &typeName, &seen)) {
            setError(error, PropertyListWriteInvalidError,
                QStringLiteral("Property list invalid for format (property lists cannot contain "
                               "values of type \u2018%1\u2019).")
                    .arg(typeName));
            return {};
        }
        if (error)
            *error = Error();
        return format == Format::Binary ? Codec::writeBinary(value) : Codec::writeXml(value);
    }

    bool writeFile(const QString &path, const QVariant &value, Format format, Error *error)
    {
        const QByteArray bytes = write(value, format, error);
        // Empty bytes mean write() refused the value and has already filled the error. Nothing has
        // touched the file at this point, so the old one stays as it was.
        if (bytes.isEmpty())
            return false;
        return writeFileAtomically(path, bytes, error);
    }

} // namespace PropertyList

} // namespace vx
