/*
 * Encodes a string as UTF-8 by hand and hashes the result. Both public digests go through
 * upperHexDigest(), which takes its input from digestBytes(), so they are computed over the same
 * bytes and differ only in the algorithm.
 */
#include "common/foundation/stringhashes.h"

#include <QCryptographicHash>

namespace StringHashes
{

namespace
{

    // Picks one to four bytes by the size of c: U+00E9 becomes C3 A9. Surrogate values are not
    // refused, so a lone D800 takes the three-byte branch and becomes ED A0 80.
    void appendUtf8(QByteArray &out, char32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    QString upperHexDigest(const QString &string, QCryptographicHash::Algorithm algorithm)
    {
        return QString::fromLatin1(
            QCryptographicHash::hash(digestBytes(string), algorithm).toHex().toUpper());
    }

} // namespace

QByteArray digestBytes(const QString &string)
{
    QByteArray out;
    out.reserve(string.size() * 3 / 2 + 4);
    const qsizetype n = string.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = string.at(i);
        // A valid pair is joined into one code point first; encoded separately, its halves would
        // give six bytes instead of four.
        if (c.isHighSurrogate() && i + 1 < n && string.at(i + 1).isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(c, string.at(i + 1)));
            ++i;
        } else {
            appendUtf8(out, c.unicode());
        }
    }
    return out;
}

QString md5Hash(const QString &string)
{
    return upperHexDigest(string, QCryptographicHash::Md5);
}

QString sha256Hash(const QString &string)
{
    return upperHexDigest(string, QCryptographicHash::Sha256);
}

} // namespace StringHashes
