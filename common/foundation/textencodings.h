#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Text encodings are named to users and between processes by their localized names, never by
// number. The numbers kept here are the platform's string-encoding numbers, so stored options
// and replies stay compatible: the small constants below, and for every other encoding its
// core-foundation encoding with the top bit set.
using StringEncoding = quint64;
// The core-foundation numbering that orders the list.
using CFStringEncoding = quint32;

inline constexpr StringEncoding ASCIIStringEncoding = 1;
inline constexpr StringEncoding UTF8StringEncoding = 4;
inline constexpr StringEncoding ISOLatin1StringEncoding = 5;
inline constexpr StringEncoding ShiftJISStringEncoding = 8;
inline constexpr StringEncoding UnicodeStringEncoding = 10; // UTF-16 with byte-order mark
inline constexpr StringEncoding WindowsCP1252StringEncoding = 12;
inline constexpr StringEncoding MacOSRomanStringEncoding = 30;
inline constexpr StringEncoding UTF16BigEndianStringEncoding = 0x90000100;
inline constexpr StringEncoding UTF16LittleEndianStringEncoding = 0x94000100;
inline constexpr StringEncoding UTF32StringEncoding = 0x8c000100;

// The encodings the suite offers, in display order: the Unicode forms first, then the others
// grouped by script. Built on the first call and kept for the life of the process; only
// encodings that ICU can convert are listed.
QList<StringEncoding> util_AvailableStringEncodings();

// The order of the list, over two core-foundation encodings: negative, zero or positive.
int util_CompareEncodings(CFStringEncoding a, CFStringEncoding b);

// The listed encoding with that localized name: "Automatic" gives 0; then an exact match
// ignoring case; then a bare name such as "UTF-8" or "Mac OS Roman" finds the "Unicode (…)"
// or "Western (…)" encoding that carries it in parentheses. 0 when nothing matches.
StringEncoding util_EncodingForLocalizedName(const QString &name);

// The localized name of a listed encoding ("Unicode (UTF-8)"); empty for any other number.
QString localizedNameOfStringEncoding(StringEncoding encoding);

// The name of the ICU converter (ucnv_open) that reads and writes a listed encoding; empty for
// any other number.
QByteArray icuConverterNameOfStringEncoding(StringEncoding encoding);
