/*
 * Converts between bytes or UTF-8 strings and hexadecimal text. The string functions are built on
 * the byte functions, so the digit rules live in dataWithHexString and the UTF-8 check in
 * stringWithHexString.
 */
#include "common/foundation/hexstringrepresentations.h"

#include "platform/core/hexdigits.h"

#include <QStringDecoder>

namespace HexStringRepresentations
{

namespace
{

} // namespace

QByteArray dataWithHexString(const QString &text)
{
    // Anything but pairs of hexadecimal digits is refused whole rather than half-read.
    if (text.size() % 2 != 0)
        return QByteArray();
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = vx::hexDigitValue(text.at(2 * i).unicode());
        const int low = vx::hexDigitValue(text.at(2 * i + 1).unicode());
        if (high < 0 || low < 0)
            return QByteArray();
        // For "4a", high is 4 and low is 10, so the byte is 64 + 10 = 74, or 0x4a.
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

QString hexStringRepresentation(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex());
}

QString stringWithHexString(const QString &text)
{
    // Stateless makes a multi-byte sequence cut off at the end an error instead of a state kept
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when the result becomes a QString, so hasError() has to be read after this
    // line.
    const QString string = decoder(dataWithHexString(text));
    return decoder.hasError() ? QString() : string;
}

QString hexStringRepresentation(const QString &string)
{
    return hexStringRepresentation(string.toUtf8());
}

QString rq_representation(const QString &string)
{
    return stringWithHexString(string);
}

} // namespace HexStringRepresentations
