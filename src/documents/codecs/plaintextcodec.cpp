#include "src/documents/codecs/plaintextcodec.h"

#include "src/engine/core/encodedtext.h"

namespace PlainTextCodec
{

namespace
{

    struct ByteOrderMark {
        QByteArrayView bytes;
        // The encoding a file with this mark is reported in, and the one that writes the text
        // after the mark in the mark's byte order.
        StringEncoding reported;
        StringEncoding body;
    };

    // UTF-32 little-endian starts like UTF-16 little-endian, so it comes first.
    const ByteOrderMark Marks[] = {
        { QByteArrayView("\xEF\xBB\xBF", 3), UTF8StringEncoding, UTF8StringEncoding },
        { QByteArrayView("\xFF\xFE\x00\x00", 4), UTF32StringEncoding, 0x9c000100 },
        { QByteArrayView("\x00\x00\xFE\xFF", 4), UTF32StringEncoding, 0x98000100 },
        { QByteArrayView("\xFF\xFE", 2), UnicodeStringEncoding, UTF16LittleEndianStringEncoding },
        { QByteArrayView("\xFE\xFF", 2), UnicodeStringEncoding, UTF16BigEndianStringEncoding },
    };

    const ByteOrderMark *markAtStart(QByteArrayView bytes)
    {
        for (const ByteOrderMark &mark : Marks)
            if (bytes.startsWith(mark.bytes))
                return &mark;
        return nullptr;
    }

} // namespace

std::optional<Decoded> decode(
    QByteArrayView bytes, StringEncoding chosen, const QString &path, vx::Error *error)
{
    if (error)
        *error = vx::Error();
    if (const ByteOrderMark *mark = markAtStart(bytes)) {
        if (std::optional<QString> text
            = EncodedText::decode(bytes.sliced(mark->bytes.size()), mark->body, path))
            return Decoded { std::move(*text), mark->reported, mark->bytes.toByteArray() };
    }
    if (chosen != 0 && chosen != NoStringEncoding) {
        if (std::optional<QString> text = EncodedText::decode(bytes, chosen, path))
            return Decoded { std::move(*text), chosen, {} };
    }
    if (std::optional<EncodedText::Decoded> found
        = EncodedText::decodeDetectingEncoding(bytes, path)) {
        // A mark that did not fit its own encoding is read as text like any other bytes.
        return Decoded { std::move(found->text), found->encoding, {} };
    }
    std::optional<QString> text = EncodedText::decode(bytes, ISOLatin1StringEncoding, path, error);
    if (!text)
        return std::nullopt;
    return Decoded { std::move(*text), ISOLatin1StringEncoding, {} };
}

std::optional<QByteArray> encode(const QString &text, StringEncoding encoding,
    const QByteArray &byteOrderMark, const QString &path, vx::Error *error)
{
    const ByteOrderMark *mark = markAtStart(byteOrderMark);
    if (!mark || mark->bytes.size() != byteOrderMark.size() || mark->reported != encoding)
        return EncodedText::encode(text, encoding, path, error);
    std::optional<QByteArray> body = EncodedText::encode(text, mark->body, path, error);
    if (body)
        body->prepend(mark->bytes.data(), mark->bytes.size());
    return body;
}

} // namespace PlainTextCodec
