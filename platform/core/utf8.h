#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vx
{

// The number of UTF-16 units well-formed UTF-8 decodes to; nothing when the bytes are not
// well-formed from start to end (stray or missing continuation bytes, overlong forms,
// surrogates, values past U+10FFFF). Checked without converting, plain ASCII many bytes at a
// time.
std::optional<qsizetype> utf16LengthOfUtf8(QByteArrayView bytes);

// Where the last whole UTF-8 sequence of the bytes ends: a sequence the end cuts off is left
// for the bytes that follow (a text read a slice at a time).
qsizetype endOfWholeUtf8Sequences(QByteArrayView bytes);

inline bool isUtf8(QByteArrayView bytes)
{
    return utf16LengthOfUtf8(bytes).has_value();
}

// UTF-8 decoded as text: a U+FEFF at its start is a character of the text, kept as any other
// (QString::fromUtf8 drops it, taking it for a byte-order mark). Malformed bytes become
// replacement characters.
QString textOfUtf8(QByteArrayView bytes);

// Decodes a text file: UTF-16 when it starts with a byte-order mark, UTF-8 otherwise (a UTF-8
// mark dropped). False when the bytes are malformed, rather than silently replaced characters;
// `text` then holds what decoding gave.
bool decodeUnicodeText(const QByteArray &bytes, QString *text);

} // namespace vx
