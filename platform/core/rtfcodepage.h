#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

struct UConverter;

namespace vx
{

// Code pages as RTF numbers them (Windows code page numbers; 10000 and up are the old Mac
// scripts).
namespace RtfCodePage
{

    inline constexpr int Ansi = 1252;
    inline constexpr int Mac = 10000;
    inline constexpr int Pc = 437;
    inline constexpr int Pca = 850;

    // The code page of a font's \fcharsetN; charsets that name no code page of their own
    // (default, symbol and unknown ones) give the document's code page.
    int forCharset(int charset, int documentCodePage);

    // The byte for a character in code page 1252, or nothing when 1252 has no such character.
    std::optional<char> toCp1252(char16_t c);

} // namespace RtfCodePage

// Turns the bytes of RTF text into UTF-16 in any code page the reader meets, double-byte
// ones included. Converters are opened through ICU once per code page and kept for the
// decoder's life. Bytes that do not form a character become U+FFFD; an unknown code page is
// read as 1252.
class RtfTextDecoder
{
public:
    RtfTextDecoder() = default;
    ~RtfTextDecoder();
    RtfTextDecoder(const RtfTextDecoder &) = delete;
    RtfTextDecoder &operator=(const RtfTextDecoder &) = delete;

    void decode(int codePage, QByteArrayView bytes, QString &out);

private:
    UConverter *converter(int codePage);

    QHash<int, UConverter *> m_converters;
};

} // namespace vx
