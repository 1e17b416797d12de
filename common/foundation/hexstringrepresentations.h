#pragma once

#include <QByteArray>
#include <QString>

// Hexadecimal text of bytes and of UTF-8 strings.
namespace HexStringRepresentations
{

// The bytes of pairs of hexadecimal digits (high digit first, either case). Text of odd length
// or with anything but hexadecimal digits gives empty data.
QByteArray dataWithHexString(const QString &text);
// Two lower-case hexadecimal digits per byte, high digit first, no separators.
QString hexStringRepresentation(const QByteArray &data);
// The bytes of dataWithHexString read as UTF-8; a null string when they are not UTF-8.
QString stringWithHexString(const QString &text);
// The UTF-8 bytes of the string as lower-case hexadecimal text.
QString hexStringRepresentation(const QString &string);
// stringWithHexString of the string.
QString rq_representation(const QString &string);

} // namespace HexStringRepresentations
