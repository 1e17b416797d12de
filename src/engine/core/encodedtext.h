#pragma once

#include "common/foundation/textencodings.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Plain text in the listed encodings, converted strictly: bytes that are not valid in the
// encoding, or characters that it cannot hold, are a failure rather than a silent
// replacement, so a cleaned file never comes back with question marks where letters were.
// Errors are of the platform's file domain, with the path of the file in their user info.
namespace EncodedText
{

struct Decoded {
    QString text;
    StringEncoding encoding = 0;
};

// The text of `bytes` in `encoding`; nothing when the encoding is not listed or the bytes are
// not valid in it. A leading byte-order mark is not part of the text.
std::optional<QString> decode(QByteArrayView bytes, StringEncoding encoding,
    const QString &path = {}, vx::Error *error = nullptr);

// The text of `bytes` in the encoding they appear to be in: the one their byte-order mark
// names, else UTF-8 when they are valid UTF-8, else the likeliest listed encoding by ICU's
// charset detection in which they decode. Nothing when none fits.
std::optional<Decoded> decodeDetectingEncoding(
    QByteArrayView bytes, const QString &path = {}, vx::Error *error = nullptr);

// The bytes of `text` in `encoding`; nothing when the encoding is not listed or cannot hold
// every character of the text.
std::optional<QByteArray> encode(const QString &text, StringEncoding encoding,
    const QString &path = {}, vx::Error *error = nullptr);

} // namespace EncodedText
