/*
 * Measures, checks and decodes UTF-8 and text marked with a byte-order mark. The length count
 * validates as it goes, in one pass: it skips ASCII in blocks and tests each longer sequence byte
 * by byte, so a result also proves the input well-formed. The slice helper looks at no more than
 * the last four bytes and does not validate. The two decoders differ in what becomes of a leading
 * mark and in whether malformed bytes are reported.
 */
#include "platform/core/utf8.h"

#include <QStringDecoder>
#include <QtGlobal>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx
{

std::optional<qsizetype> utf16LengthOfUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = p + bytes.size();
    qsizetype units = 0;
    while (p < end) {
#if defined(__SSE2__)
        // Plain ASCII, 32 bytes at a time.
        while (end - p >= 32) {
            // The loads are the unaligned kind because p can stand at any address after a
            // multi-byte sequence.
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
            if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0)
                break;
            p += 32;
            units += 32;
        }
#endif
        // Plain ASCII, eight bytes at a time.
        while (end - p >= 8) {
            quint64 eight;
            std::memcpy(&eight, p, sizeof eight);
            if (eight & 0x8080808080808080ULL)
                break;
            p += 8;
            units += 8;
        }
        // The block loops may have used up the input, and reading the lead byte would then go past
        // the end.
        if (p == end)
            break;
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            ++units;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in.
        int length;
        // Only the second byte ever has a narrower range than 80 to BF. ED A0 80, for example,
        // would give U+D800 and is refused because A0 lies above 9F.
        uchar low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // past U+10FFFF
        } else {
            return std::nullopt;
        }
        // The length test has to come first: it keeps p[1] and the bytes after it inside the
        // input.
        if (end - p < length || p[1] < low || p[1] > high)
            return std::nullopt;
        for (int i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return std::nullopt;
        p += length;
        units += length == 4 ? 2 : 1; // beyond the first plane: a surrogate pair
    }
    return units;
}

qsizetype endOfWholeUtf8Sequences(QByteArrayView bytes)
{
    qsizetype start = bytes.size();
    int following = 0;
    // No sequence has more than three continuation bytes, so the walk back stops there.
    while (start > 0 && following < 3 && (uchar(bytes[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++following;
    }
    if (start == 0)
        return bytes.size();
    const uchar lead = uchar(bytes[start - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // For 61 E2 82 the lead is E2 with one byte following; it needs three bytes and has two, so
    // the result is 1 and the last two bytes wait for the next slice.
    return length > following + 1 ? start - 1 : bytes.size();
}

QString textOfUtf8(QByteArrayView bytes)
{
    if (bytes.isNull())
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Empty bytes are an empty text, not a missing one.
    return text.isNull() ? QStringLiteral("") : text;
}

bool decodeUnicodeText(const QByteArray &bytes, QString *text)
{
    QByteArray body = bytes;
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        body = bytes.mid(2);
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        body = bytes.mid(2);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        body = bytes.mid(3);
    }
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(body);
    // decode() converts only when its result is assigned to a string, so the error state is
    // meaningful only after that assignment.
    return !decoder.hasError();
}

} // namespace vx
