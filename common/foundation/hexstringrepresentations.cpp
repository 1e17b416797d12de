#include "common/foundation/hexstringrepresentations.h"

#include <QStringDecoder>

namespace HexStringRepresentations
{

namespace
{

    int hexDigit(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    }

} // namespace

QByteArray dataWithHexString(const QString &text)
{
    // Anything but pairs of hexadecimal digits is refused whole rather than half-read.
    if (text.size() % 2 != 0)
        return QByteArray();
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit(text.at(2 * i));
        const int low = hexDigit(text.at(2 * i + 1));
        if (high < 0 || low < 0)
            return QByteArray();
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
