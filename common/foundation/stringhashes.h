#pragma once

#include <QString>

// Digests of a string's text as upper-case hexadecimal digits, for telling texts apart (the
// duplicate-line removal keys its lines by them).
namespace StringHashes
{

// The MD5 digest of the text's UTF-8 bytes: 32 upper-case hexadecimal digits.
QString md5Hash(const QString &string);
// The SHA-256 digest of the text's UTF-8 bytes: 64 upper-case hexadecimal digits.
QString sha256Hash(const QString &string);

// The bytes both digests are taken over: UTF-8, every character included (zero characters
// too), and an unpaired surrogate as its own three-byte sequence instead of a replacement
// character, so that distinct texts never share their bytes.
QByteArray digestBytes(const QString &string);

} // namespace StringHashes
