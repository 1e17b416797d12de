#pragma once

#include "common/foundation/textencodings.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// "No particular encoding": Automatic in an encoding pop-up, and the tag of the pop-ups'
// separator and customise items.
inline constexpr StringEncoding NoStringEncoding = 0xFFFFFFFF;

// Plain-text files as documents read and write them. The bytes of a file opened and saved
// unchanged come back identical: the encoding found is reported, and a byte-order mark is
// written again in the byte order it was read in.
namespace PlainTextCodec
{

struct Decoded {
    QString text;
    StringEncoding encoding = 0;
    // The byte-order mark the file started with, as its bytes; empty when it had none.
    QByteArray byteOrderMark;
};

// The text of the bytes, in the first encoding that fits: the one a byte-order mark names,
// the chosen one (NoStringEncoding or 0: none), UTF-8, the likeliest by ICU's charset
// detection, then ISO Latin 1, in which every byte is a character, so nothing is lost. Fails
// only for data too large to convert; the error names the file and the reason.
std::optional<Decoded> decode(
    QByteArrayView bytes, StringEncoding chosen, const QString &path, vx::Error *error = nullptr);

// The bytes of the text in the encoding. A byte-order mark that belongs to that encoding
// starts the bytes and sets their byte order; any other is left out. Fails, with an error
// naming the file, when the encoding cannot hold every character.
std::optional<QByteArray> encode(const QString &text, StringEncoding encoding,
    const QByteArray &byteOrderMark, const QString &path, vx::Error *error = nullptr);

} // namespace PlainTextCodec
