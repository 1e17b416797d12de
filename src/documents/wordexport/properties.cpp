/*
 * Turns text attributes and paragraph styles into Word's binary modifiers, and builds the font
 * table those modifiers index. Both property functions write only what differs from the default
 * style, so plain 12-point text in the default font gives an empty list. Measures pass through a
 * rounding and clamping helper before they are appended as little records of code and operand.
 * Character properties add fonts to the shared table as they meet them, so the table must be
 * serialised after the last run has been converted.
 */
#include "src/documents/wordexport/properties.h"

#include "src/documents/wordexport/bytewriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace WordExport
{

namespace
{

    // Word's indexed colours, from index 1.
    constexpr quint32 IndexedColors[16]
        = { 0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0xFFFF00, 0xFFFFFF,
              0x000080, 0x008080, 0x008000, 0x800080, 0x800000, 0x808000, 0x808080, 0xC0C0C0 };

    // Font families: 1 roman, 2 swiss, 3 modern (fixed pitch).
    constexpr quint8 FamilySwiss = 2;
    constexpr quint8 FamilyModern = 3;
    // Pitch: 1 fixed, 2 variable.
    constexpr quint8 PitchFixed = 1;
    constexpr quint8 PitchVariable = 2;
    constexpr quint8 TrueTypeFlag = 0x04;
    // Longest font name a description holds, without its terminator.
    constexpr int LongestFontName = 64;
    // At most this many tab stops per paragraph.
    constexpr int MostTabStops = 64;

    // Maps 0..1 to 0..255 with rounding, so 0.5 gives 128. Values outside the range are clamped;
    // NaN passes through a clamp unchanged and could not be rounded, hence the check first.
    quint8 colorComponent(double value)
    {
        if (!std::isfinite(value))
            return 0;
        return quint8(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
    }

    // Underline kinds: 1 single, 2 words only, 3 double, 4 dotted, 6 thick, 7 dashed,
    // 9 dot-dash, 10 dot-dot-dash.
    quint8 underlineKind(int style)
    {
        constexpr int ByWord = 0x8000;
        // The pattern bits are tested first and win over the by-word flag, which in turn wins over
        // the double and thick styles: 0x8100 gives 4, not 2.
        switch (style & 0x0F00) {
        case 0x0100:
            return 4;
        case 0x0200:
            return 7;
        case 0x0300:
            return 9;
        case 0x0400:
            return 10;
        default:
            break;
        }
        if (style & ByWord)
            return 2;
        switch (style & 0xFF) {
        case vx::UnderlineStyleDouble:
            return 3;
        case vx::UnderlineStyleThick:
            return 6;
        default:
            return 1;
        }
    }

    // Left and natural both give 0, which the caller takes as the default and does not write.
    quint8 justification(vx::TextAlignment alignment)
    {
        switch (alignment) {
        case vx::TextAlignment::Center:
            return 1;
        case vx::TextAlignment::Right:
            return 2;
        case vx::TextAlignment::Justified:
            return 3;
        case vx::TextAlignment::Left:
        case vx::TextAlignment::Natural:
            break;
        }
        return 0;
    }

    // Builds the operand of the tab modifier: a count of deleted stops, a count of added ones, all
    // positions, then all kinds in the same order.
    QByteArray tabStops(QList<vx::TextTab> tabs)
    {
        // Ascending order puts equal positions next to each other, so comparing with the last stop
        // is enough to find duplicates. The sort is stable, so the first listed of two equal tabs
        // is kept.
        std::stable_sort(tabs.begin(), tabs.end(),
            [](const vx::TextTab &a, const vx::TextTab &b) { return a.location < b.location; });
        std::vector<std::pair<qint16, quint8>> stops;
        for (const vx::TextTab &tab : tabs) {
            // Duplicates are judged after rounding: tabs at 36 and 36.01 points both become 720
            // twips, and the second is dropped.
            const qint16 at = twips16(tab.location);
            if (!stops.empty() && stops.back().first == at)
                continue;
            quint8 kind = 0; // left
            if (tab.alignment == vx::TextAlignment::Center)
                kind = 1;
            else if (tab.alignment == vx::TextAlignment::Right)
                kind = 2;
            stops.emplace_back(at, kind);
            // The limit also keeps the operand within the one-byte length that addBytes writes: 2
            // + 64 * 3 = 194 bytes.
            if (int(stops.size()) == MostTabStops)
                break;
        }
        ByteWriter out;
        out.u8(0); // no stops deleted
        out.u8(quint32(stops.size()));
        for (const auto &stop : stops)
            out.i16(stop.first);
        for (const auto &stop : stops)
            out.u8(stop.second);
        return out.take();
    }

} // namespace

// A point is 20 twips, so 12.5 points give 250. Finite values stop at the 16-bit limits (32767 is
// 1638.35 points), while infinities and NaN give 0.
qint16 twips16(double points)
{
    const double value = points * 20.0;
    if (!std::isfinite(value))
        return 0;
    return qint16(std::lround(std::clamp(value, double(std::numeric_limits<qint16>::min()),
        double(std::numeric_limits<qint16>::max()))));
}

// Compares squared distances over the table, whose entries are 0xRRGGBB. Pure red matches entry 5
// exactly and returns 6, as indexes start at 1.
quint8 nearestColorIndex(quint8 red, quint8 green, quint8 blue)
{
    quint8 best = 1;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < 16; ++i) {
        const int dr = int((IndexedColors[i] >> 16) & 0xFF) - red;
        const int dg = int((IndexedColors[i] >> 8) & 0xFF) - green;
        const int db = int(IndexedColors[i] & 0xFF) - blue;
        const int distance = dr * dr + dg * dg + db * db;
        // The strict comparison leaves a tie with the lower index.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = quint8(i + 1);
        }
    }
    return best;
}

FontTable::FontTable(const QString &defaultFamily)
{
    m_fonts.push_back({ defaultFamily, false });
}

quint16 FontTable::indexOf(const vx::Font &font)
{
    QString name = font.family.isEmpty() ? font.postScriptName : font.family;
    // The name is cut before the search, so a long name finds the entry it was stored under.
    name = name.left(LongestFontName);
    // A font without any name falls back to the default entry.
    if (name.isEmpty())
        return 0;
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].name == name)
            return quint16(i);
    m_fonts.push_back({ name, font.fixedPitch });
    return quint16(m_fonts.size() - 1);
}

// Writes the entries in index order, since runs refer to fonts by position.
QByteArray FontTable::bytes() const
{
    ByteWriter out;
    out.u16(quint32(m_fonts.size()));
    out.u16(0); // no extra data per font
    for (const Entry &font : m_fonts) {
        // A description: pitch, family and type; weight; character set; alternative name's
        // place; PANOSE number; font signature; then the name with its terminator.
        out.u8(quint32(39 + (font.name.size() + 1) * 2));
        // Pitch sits in the low bits and family in the high four: 0x35 for a fixed pitch font,
        // 0x26 for a variable one.
        out.u8((font.fixedPitch ? PitchFixed : PitchVariable) | TrueTypeFlag
            | ((font.fixedPitch ? FamilyModern : FamilySwiss) << 4));
        out.u16(400);
        out.u8(0); // ANSI
        out.u8(0);
        out.zeros(10 + 24);
        for (QChar c : font.name)
            out.u16(c.unicode());
        out.u16(0);
    }
    return out.take();
}

void PropertyList::add8(quint16 operation, quint8 operand)
{
    ByteWriter out;
    out.u16(operation);
    out.u8(operand);
    m_bytes += out.data();
}

void PropertyList::add16(quint16 operation, quint16 operand)
{
    ByteWriter out;
    out.u16(operation);
    out.u16(operand);
    m_bytes += out.data();
}

void PropertyList::add32(quint16 operation, quint32 operand)
{
    ByteWriter out;
    out.u16(operation);
    out.u32(operand);
    m_bytes += out.data();
}

// Unlike the fixed-size operands, this one is preceded by its length in a single byte, so it must
// not exceed 255 bytes.
void PropertyList::addBytes(quint16 operation, const QByteArray &operand)
{
    ByteWriter out;
    out.u16(operation);
    out.u8(quint32(operand.size()));
    out.bytes(operand);
    m_bytes += out.data();
}

QByteArray characterProperties(const vx::Attributes &attributes, FontTable &fonts)
{
    PropertyList list;
    const QVariant fontValue = attributes.value(QString::fromLatin1(vx::FontAttributeName));
    if (fontValue.canConvert<vx::Font>() && !fontValue.isNull()) {
        const vx::Font font = fontValue.value<vx::Font>();
        const quint16 index = fonts.indexOf(font);
        // Index 0 is already the font of the Normal style. Other fonts are set in all three font
        // slots, as that style does.
        if (index != 0) {
            list.add16(Sprm::CRgFtc0, index);
            list.add16(Sprm::CRgFtc1, index);
            list.add16(Sprm::CRgFtc2, index);
        }
        // Sizes are stored in half points: 10.5 points give 21. A size that is not finite becomes
        // 24, the default, and is then not written.
        const double halfPoints = std::isfinite(font.pointSize) ? font.pointSize * 2.0 : 24.0;
        const quint16 size = quint16(std::lround(std::clamp(halfPoints, 2.0, 3276.0)));
        if (size != 24)
            list.add16(Sprm::CHps, size);
        if (font.bold)
            list.add8(Sprm::CFBold, 1);
        if (font.italic)
            list.add8(Sprm::CFItalic, 1);
    }
    // Any nonzero style other than double becomes a single strike.
    if (const int strike
        = attributes.value(QString::fromLatin1(vx::StrikethroughStyleAttributeName)).toInt())
        list.add8(strike == vx::UnderlineStyleDouble ? Sprm::CFDStrike : Sprm::CFStrike, 1);
    if (const int underline
        = attributes.value(QString::fromLatin1(vx::UnderlineStyleAttributeName)).toInt())
        list.add8(Sprm::CKul, underlineKind(underline));
    const QVariant colorValue
        = attributes.value(QString::fromLatin1(vx::ForegroundColorAttributeName));
    if (colorValue.canConvert<vx::Color>() && !colorValue.isNull()) {
        const vx::Color rgb = colorValue.value<vx::Color>().toCalibratedRgb();
        const quint8 red = colorComponent(rgb.red());
        const quint8 green = colorComponent(rgb.green());
        const quint8 blue = colorComponent(rgb.blue());
        // The index for readers of the first Word 97 files, the exact colour for the rest.
        list.add8(Sprm::CIco, nearestColorIndex(red, green, blue));
        // Red goes in the lowest byte, the reverse of the indexed table: 255, 128, 0 is stored as
        // 0x000080FF.
        list.add32(Sprm::CCv, quint32(red) | (quint32(green) << 8) | (quint32(blue) << 16));
    }
    const int superscript
        = attributes.value(QString::fromLatin1(vx::SuperscriptAttributeName)).toInt();
    // Only the sign counts: 1 raises the text and 2 lowers it, whatever the amount.
    if (superscript != 0)
        list.add8(Sprm::CIss, superscript > 0 ? 1 : 2);
    return list.bytes();
}

// Gives the modifiers alone; the document writer puts the two-byte style index in front of them.
QByteArray paragraphProperties(const vx::ParagraphStyle &style)
{
    PropertyList list;
    if (const quint8 jc = justification(style.alignment))
        list.add8(Sprm::PJc80, jc);
    const qint16 left = twips16(style.headIndent);
    if (left != 0)
        list.add16(Sprm::PDxaLeft80, quint16(left));
    // Word measures the first line from the left indent, not from the margin. With a head indent
    // of 36 points and a first line at 18, left is 720 and this is -360, stored as 0xFE98.
    const qint16 firstLine = twips16(style.firstLineHeadIndent - style.headIndent);
    if (firstLine != 0)
        list.add16(Sprm::PDxaLeft180, quint16(firstLine));
    // A tail indent of 0 reaches the right margin; a negative one is measured from it. A
    // positive one counts from the leading margin, which needs the page: it is left out.
    if (style.tailIndent < 0.0)
        list.add16(Sprm::PDxaRight80, quint16(twips16(-style.tailIndent)));
    if (const qint16 before = twips16(style.paragraphSpacingBefore); before > 0)
        list.add16(Sprm::PDyaBefore, quint16(before));
    if (const qint16 after = twips16(style.paragraphSpacing); after > 0)
        list.add16(Sprm::PDyaAfter, quint16(after));
    // Line spacing: a multiple of single lines (240 per line), or a height at least.
    const double multiple = style.lineHeightMultiple * 240.0;
    // A multiple of 0 or 1 falls through to the minimum height, so that height is ignored once
    // another positive multiple is set.
    if (std::isfinite(multiple) && std::lround(multiple) > 0 && std::lround(multiple) != 240) {
        const quint16 line = quint16(std::min<long>(std::lround(multiple), 0x7FFF));
        // Bit 16 marks the low half as a multiple: 1.5 lines give 360, stored as 0x00010168.
        list.add32(Sprm::PDyaLine, quint32(line) | (1u << 16));
    } else if (const qint16 minimum = twips16(style.minimumLineHeight); minimum > 0) {
        // With bit 16 clear the value is a height in twips: 18 points are stored as 360.
        list.add32(Sprm::PDyaLine, quint32(quint16(minimum)));
    }
    if (!style.tabStops.isEmpty())
        list.addBytes(Sprm::PChgTabsPapx, tabStops(style.tabStops));
    if (style.baseWritingDirection == vx::WritingDirection::RightToLeft)
        list.add8(Sprm::PFBiDi, 1);
    return list.bytes();
}

} // namespace WordExport
