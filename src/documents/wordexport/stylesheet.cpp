#include "src/documents/wordexport/stylesheet.h"

#include "src/documents/wordexport/bytewriter.h"
#include "src/documents/wordexport/properties.h"

#include <QString>

namespace WordExport
{

namespace
{

    // The slots Word keeps for its own styles: Normal, the nine headings, Default Paragraph
    // Font and four more.
    constexpr int FixedStyles = 15;
    constexpr quint16 NormalStyle = 0;
    constexpr quint16 DefaultParagraphFontStyle = 10;
    // Built-in style identifiers.
    constexpr quint16 NormalIdentifier = 0;
    constexpr quint16 DefaultParagraphFontIdentifier = 65;
    constexpr quint16 NoBaseStyle = 0x0FFF;
    enum StyleKind : quint16 { ParagraphStyleKind = 1, CharacterStyleKind = 2 };
    // The size of the fixed part of each style description.
    constexpr quint16 StyleBaseSize = 10;

    void writeStyleName(ByteWriter &out, const QString &text)
    {
        out.u16(quint32(text.size()));
        for (QChar c : text)
            out.u16(c.unicode());
        out.u16(0);
    }

    // One formatting part of a style: its size, its bytes, padded to an even length.
    void writeStylePart(ByteWriter &out, const QByteArray &bytes)
    {
        out.u16(quint32(bytes.size()));
        out.bytes(bytes);
        out.padTo(2);
    }

    QByteArray styleEntry(quint16 identifier, StyleKind kind, quint16 next,
        const QString &styleName, const QByteArray &paragraph, const QByteArray &character)
    {
        ByteWriter body;
        body.u16(identifier);
        body.u16(kind | (NoBaseStyle << 4));
        const quint16 parts = kind == ParagraphStyleKind ? 2 : 1;
        body.u16(parts | (quint32(next) << 4));
        const qsizetype sizeAt = body.size();
        body.u16(0); // the description's size, below
        body.u16(0);
        writeStyleName(body, styleName);
        if (kind == ParagraphStyleKind)
            writeStylePart(body, paragraph);
        writeStylePart(body, character);
        QByteArray bytes = body.take();
        bytes[sizeAt] = char(bytes.size() & 0xFF);
        bytes[sizeAt + 1] = char((bytes.size() >> 8) & 0xFF);
        ByteWriter out;
        out.u16(quint32(bytes.size()));
        out.bytes(bytes);
        return out.take();
    }

} // namespace

QByteArray styleSheet(quint16 defaultFont)
{
    ByteWriter out;
    // The header: style count, fixed part size, names written, the highest built-in style
    // identifier known, the fixed slots, the built-in names' version, the default fonts.
    out.u16(18);
    out.u16(FixedStyles);
    out.u16(StyleBaseSize);
    out.u16(1);
    out.u16(0x5B);
    out.u16(FixedStyles);
    out.u16(0);
    out.u16(defaultFont);
    out.u16(defaultFont);
    out.u16(defaultFont);

    PropertyList normalCharacters;
    normalCharacters.add16(Sprm::CRgFtc0, defaultFont);
    normalCharacters.add16(Sprm::CRgFtc1, defaultFont);
    normalCharacters.add16(Sprm::CRgFtc2, defaultFont);
    normalCharacters.add16(Sprm::CHps, 24);
    QByteArray normalParagraph(2, '\0'); // its own style index, then no properties
    normalParagraph[0] = char(NormalStyle);
    for (quint16 istd = 0; istd < FixedStyles; ++istd) {
        if (istd == NormalStyle)
            out.bytes(styleEntry(NormalIdentifier, ParagraphStyleKind, NormalStyle,
                QStringLiteral("Normal"), normalParagraph, normalCharacters.bytes()));
        else if (istd == DefaultParagraphFontStyle)
            out.bytes(styleEntry(DefaultParagraphFontIdentifier, CharacterStyleKind,
                DefaultParagraphFontStyle, QStringLiteral("Default Paragraph Font"), {}, {}));
        else
            out.u16(0); // an empty slot
    }
    return out.take();
}

} // namespace WordExport
