/*
 * Converts between bytes and QString, giving up on input that does not fit rather than
 * substituting characters. Decoding with a given encoding and decoding with a detected one both
 * end in strictDecode; detection only chooses which encodings to try, and the first that decodes
 * wins. UTF-8 is decoded by Qt, while the other decodings and every encoding go through an ICU
 * converter twice, once to measure and once to fill a buffer of that size. Failure is an empty
 * optional, with the details in the caller's error object if one was passed; success clears that
 * object.
 */
#include "src/engine/core/encodedtext.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <limits>
#include <memory>

namespace EncodedText
{

namespace
{

    // The platform's file-domain codes for text that does not fit its encoding.
    constexpr qint64 FileReadInapplicableStringEncodingError = 261;
    constexpr qint64 FileReadUnknownStringEncodingError = 264;
    constexpr qint64 FileWriteInapplicableStringEncodingError = 517;

    void setError(vx::Error *error, qint64 code, const QString &description, const QString &path)
    {
        if (!error)
            return;
        QVariantMap userInfo { { QString::fromLatin1(vx::LocalizedDescriptionKey), description } };
        if (!path.isEmpty())
            userInfo.insert(QString::fromLatin1(vx::FilePathErrorKey), path);
        *error = vx::Error(QStringLiteral("NSCocoaErrorDomain"), code, userInfo);
    }

    QString displayName(const QString &path)
    {
        return path.isEmpty() ? QStringLiteral("text") : QFileInfo(path).fileName();
    }

    struct ConverterCloser {
        void operator()(UConverter *converter) const { ucnv_close(converter); }
    };
    using Converter = std::unique_ptr<UConverter, ConverterCloser>;

    // A converter that stops at the first byte sequence or character it cannot convert.
    Converter strictConverter(StringEncoding encoding)
    {
        // An empty name means the encoding has no converter here; the null result becomes a failed
        // conversion in strictDecode and encode.
        const QByteArray name = icuConverterNameOfStringEncoding(encoding);
        if (name.isEmpty())
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        Converter converter(ucnv_open(name.constData(), &status));
        if (U_FAILURE(status))
            return nullptr;
        // ICU's default callbacks put in a substitute character and carry on. The STOP callbacks
        // end the conversion with a failure status instead, and the strictness of both directions
        // rests on them.
        ucnv_setToUCallBack(
            converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(
            converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        return U_SUCCESS(status) ? std::move(converter) : nullptr;
    }

    // UTF-8, the common case, in one pass of Qt's decoder rather than ICU's two (one to measure,
    // one to convert): the same refusal of malformed and truncated sequences, overlong forms,
    // encoded surrogates and code points past U+10FFFF.
    std::optional<QString> strictDecodeUtf8(QByteArrayView bytes)
    {
        // Stateless makes a sequence cut off at the end of the bytes an error at once, instead of
        // holding it back for a further chunk.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // decode() returns a lazy conversion that runs when it is assigned to the QString, so
        // hasError() means something only after this line.
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        if (text.isEmpty())
            return QString(QLatin1String(""));
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }

    std::optional<QString> strictDecode(QByteArrayView bytes, StringEncoding encoding)
    {
        // Branches off before the size check, so UTF-8 input is not bound by ICU's 32-bit lengths.
        if (encoding == UTF8StringEncoding)
            return strictDecodeUtf8(bytes);
        if (bytes.size() > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        Converter converter = strictConverter(encoding);
        if (!converter)
            return std::nullopt;
        const auto sourceLength = int32_t(bytes.size());
        UErrorCode status = U_ZERO_ERROR;
        // With no buffer and a capacity of 0, ICU only counts the UTF-16 units.
        // U_BUFFER_OVERFLOW_ERROR is therefore the normal outcome, and any other failure means the
        // bytes are not valid in the encoding. The four bytes 63 61 66 E9 in Latin-1 give a length
        // of 4, and the second pass then writes "café".
        const int32_t length
            = ucnv_toUChars(converter.get(), nullptr, 0, bytes.data(), sourceLength, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
            return std::nullopt;
        if (length == 0)
            return QString(QLatin1String(""));
        QString text(length, Qt::Uninitialized);
        // ICU functions return at once when handed a failed status, so the overflow left by the
        // measuring pass has to be cleared or the second pass would write nothing.
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter.get());
        // The buffer holds exactly `length` units, with no room for ICU's terminating null. ICU
        // reports that as a warning, which U_FAILURE does not count as a failure.
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()), length, bytes.data(),
            sourceLength, &status);
        if (U_FAILURE(status))
            return std::nullopt;
        // ICU's UTF-16 and UTF-32 converters take their byte-order mark; the others hand it on.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }

    // The encoding named by a byte-order mark, or 0. UTF-32 little-endian starts like UTF-16
    // little-endian, so it is tried first.
    StringEncoding encodingOfByteOrderMark(QByteArrayView bytes)
    {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            return UTF8StringEncoding;
        // The explicit length of 4 is needed because of the null bytes: a view of the bare literal
        // ends at the first null. The first mark would shrink to FF FE and claim UTF-16 text, and
        // the second would be empty and match any input.
        if (bytes.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4))
            || bytes.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
            return UTF32StringEncoding;
        if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
            return UnicodeStringEncoding;
        return 0;
    }

    // The listed encoding whose converter ICU knows under `icuName`, or 0.
    StringEncoding listedEncodingNamed(const char *icuName)
    {
        for (StringEncoding encoding : util_AvailableStringEncodings()) {
            // The comparison ignores case and punctuation, so "UTF-8" equals "utf_8", but it does
            // not resolve aliases. When several listed encodings share a converter name, the first
            // in the list wins.
            if (ucnv_compareNames(icuConverterNameOfStringEncoding(encoding).constData(), icuName)
                == 0)
                return encoding;
        }
        return 0;
    }

    std::optional<Decoded> decodeByCharsetDetection(QByteArrayView bytes)
    {
        if (bytes.size() > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(
            ucsdet_open(&status), &ucsdet_close);
        if (U_FAILURE(status))
            return std::nullopt;
        // Neither this call nor the next does anything once the status has failed, so the one
        // check after both covers them.
        ucsdet_setText(detector.get(), bytes.data(), int32_t(bytes.size()), &status);
        int32_t count = 0;
        // The matches belong to the detector: they are not freed here, and they stay valid only as
        // long as it lives.
        const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
        if (U_FAILURE(status))
            return std::nullopt;
        // Best match first; a match ICU guesses at but that the bytes do not decode in is
        // passed over.
        for (int32_t i = 0; i < count; ++i) {
            // A fresh status for each match, so that one without a usable name does not spoil
            // those after it.
            UErrorCode nameStatus = U_ZERO_ERROR;
            const char *name = ucsdet_getName(matches[i], &nameStatus);
            if (U_FAILURE(nameStatus) || !name)
                continue;
            const StringEncoding encoding = listedEncodingNamed(name);
            if (encoding == 0)
                continue;
            if (std::optional<QString> text = strictDecode(bytes, encoding))
                return Decoded { std::move(*text), encoding };
        }
        return std::nullopt;
    }

} // namespace

std::optional<QString> decode(
    QByteArrayView bytes, StringEncoding encoding, const QString &path, vx::Error *error)
{
    std::optional<QString> text = strictDecode(bytes, encoding);
    if (!text) {
        const QString name = localizedNameOfStringEncoding(encoding);
        setError(error, FileReadInapplicableStringEncodingError,
            QStringLiteral(
                "The file \u201c%1\u201d couldn\u2019t be opened using text encoding %2.")
                .arg(displayName(path), name.isEmpty() ? QString::number(encoding) : name),
            path);
    } else if (error) {
        *error = vx::Error();
    }
    return text;
}

std::optional<Decoded> decodeDetectingEncoding(
    QByteArrayView bytes, const QString &path, vx::Error *error)
{
    if (error)
        *error = vx::Error();
    // A mark is a strong hint, not a verdict. The bytes FF FE 41 name UTF-16 but end in half a
    // unit, so they go on to UTF-8, which refuses FF, and then to detection.
    if (const StringEncoding marked = encodingOfByteOrderMark(bytes)) {
        if (std::optional<QString> text = strictDecode(bytes, marked))
            return Decoded { std::move(*text), marked };
    }
    // Empty input and plain ASCII end here as UTF-8 and never reach the guessing.
    if (std::optional<QString> text = strictDecode(bytes, UTF8StringEncoding))
        return Decoded { std::move(*text), UTF8StringEncoding };
    if (std::optional<Decoded> detected = decodeByCharsetDetection(bytes))
        return detected;
    setError(error, FileReadUnknownStringEncodingError,
        QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because the text "
                       "encoding of its contents can\u2019t be determined.")
            .arg(displayName(path)),
        path);
    return std::nullopt;
}

std::optional<QByteArray> encode(
    const QString &text, StringEncoding encoding, const QString &path, vx::Error *error)
{
    const auto fail = [&]() -> std::optional<QByteArray> {
        const QString name = localizedNameOfStringEncoding(encoding);
        setError(error, FileWriteInapplicableStringEncodingError,
            QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved using text encoding %2.")
                .arg(displayName(path), name.isEmpty() ? QString::number(encoding) : name),
            path);
        return std::nullopt;
    };
    Converter converter = strictConverter(encoding);
    // At four bytes a unit, the longest text let through, 536,870,911 units, makes 2,147,483,644
    // bytes, just inside ICU's 32-bit lengths. Longer text is refused before the casts below.
    if (!converter || text.size() > std::numeric_limits<int32_t>::max() / 4)
        return fail();
    const auto source = reinterpret_cast<const UChar *>(text.constData());
    const auto sourceLength = int32_t(text.size());
    UErrorCode status = U_ZERO_ERROR;
    // Measures as strictDecode does. A character the encoding cannot hold, such as a Cyrillic
    // letter in Latin-1, already fails here, before any bytes are allocated.
    const int32_t length
        = ucnv_fromUChars(converter.get(), nullptr, 0, source, sourceLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return fail();
    QByteArray bytes(length, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter.get());
    // When nothing was measured the status stays clear, and the empty array is returned as a
    // success.
    if (length > 0)
        ucnv_fromUChars(converter.get(), bytes.data(), length, source, sourceLength, &status);
    if (U_FAILURE(status))
        return fail();
    if (error)
        *error = vx::Error();
    return bytes;
}

} // namespace EncodedText
