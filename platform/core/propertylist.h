#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace vx
{

// Property lists as QVariant values: QVariantMap (dictionary), QVariantList (array), QString,
// qint64 / quint64 (integer; quint64 only above INT64_MAX), double (real), bool, QByteArray
// (data), QDateTime in UTC (date). Integer, real and boolean stay distinct types.
namespace PropertyList
{

    enum class Format { Xml, Binary };

    // A keyed-archive object reference. Binary property lists hold it as a UID object; XML has no
    // such element, so it is written as the dictionary {"CF$UID" = n} and read back as a Uid.
    struct Uid {
        quint64 value = 0;
        friend bool operator==(const Uid &, const Uid &) = default;
    };

    // Reads XML or binary (detected from the bytes). Corrupt, truncated or empty input, a cycle,
    // or more than a million values once shared objects are counted for each reference, gives a
    // null QVariant and fills *error (domain "NSCocoaErrorDomain", code 3840) with a clear message.
    QVariant read(const QByteArray &bytes, Error *error = nullptr, Format *format = nullptr);
    QVariant readFile(const QString &path, Error *error = nullptr, Format *format = nullptr);

    // Serialises a value. A value that is not a property-list type gives empty bytes and an error.
    // XML uses the platform's layout: declaration, DOCTYPE, <plist version="1.0">, tab indentation.
    QByteArray write(const QVariant &value, Format format = Format::Xml, Error *error = nullptr);

    // Writes through writeFileAtomically(): the old file stays unless the new one reached the disk.
    bool writeFile(const QString &path, const QVariant &value, Format format = Format::Xml,
        Error *error = nullptr);

    // True when the value (recursively) holds only property-list types.
    bool isValid(const QVariant &value);

    // False when a string or key of the value holds a character that XML 1.0 cannot carry even
    // as a character reference (NUL and the other C0 controls but tab, line feed and carriage
    // return, unpaired surrogates, U+FFFE, U+FFFF). Such values are only exact in binary form:
    // the XML writer still writes them, as references other readers refuse.
    bool fitsXml(const QVariant &value);

    // The value as reading it back would give it: integers as qint64 (quint64 above INT64_MAX),
    // float as double, QStringList as QVariantList, QVariantHash as QVariantMap, dates in UTC.
    // Expects a valid value.
    QVariant normalized(const QVariant &value);

} // namespace PropertyList

// The suite's one write path: see atomicfile.h for what it promises (every write checked,
// fsync before the rename, the old file kept and the reason answered on any failure).
bool writeFileAtomically(const QString &path, const QByteArray &bytes, Error *error = nullptr);

} // namespace vx

Q_DECLARE_METATYPE(vx::PropertyList::Uid)
