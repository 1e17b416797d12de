#pragma once

#include "platform/core/attributedstring.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace WordExport
{

// The fonts a Word file names, in the order first used: a run names its font by index here.
// Index 0 is the default font, which every file has.
class FontTable
{
public:
    explicit FontTable(const QString &defaultFamily);
    // The index of the font's family, added when new.
    quint16 indexOf(const vx::Font &font);
    int count() const { return int(m_fonts.size()); }
    // The table as the file stores it (a string table of font descriptions).
    QByteArray bytes() const;

private:
    struct Entry {
        QString name;
        bool fixedPitch = false;
    };
    std::vector<Entry> m_fonts;
};

// Property modifiers (a "grpprl"): each an operation code and its operand.
class PropertyList
{
public:
    void add8(quint16 operation, quint8 operand);
    void add16(quint16 operation, quint16 operand);
    void add32(quint16 operation, quint32 operand);
    void addBytes(quint16 operation, const QByteArray &operand);
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Modifier codes used for characters and paragraphs.
namespace Sprm
{
    inline constexpr quint16 CFBold = 0x0835;
    inline constexpr quint16 CFItalic = 0x0836;
    inline constexpr quint16 CFStrike = 0x0837;
    inline constexpr quint16 CFDStrike = 0x2A53;
    inline constexpr quint16 CKul = 0x2A3E;
    inline constexpr quint16 CIco = 0x2A42;
    inline constexpr quint16 CCv = 0x6870;
    inline constexpr quint16 CHps = 0x4A43;
    inline constexpr quint16 CIss = 0x2A48;
    inline constexpr quint16 CRgFtc0 = 0x4A4F;
    inline constexpr quint16 CRgFtc1 = 0x4A50;
    inline constexpr quint16 CRgFtc2 = 0x4A51;
    inline constexpr quint16 CFSpec = 0x0855;
    inline constexpr quint16 CPicLocation = 0x6A03;
    inline constexpr quint16 PJc80 = 0x2403;
    inline constexpr quint16 PDxaRight80 = 0x840E;
    inline constexpr quint16 PDxaLeft80 = 0x840F;
    inline constexpr quint16 PDxaLeft180 = 0x8411;
    inline constexpr quint16 PDyaLine = 0x6412;
    inline constexpr quint16 PDyaBefore = 0xA413;
    inline constexpr quint16 PDyaAfter = 0xA414;
    inline constexpr quint16 PChgTabsPapx = 0xC60D;
    inline constexpr quint16 PFBiDi = 0x2441;
} // namespace Sprm

// Points as twips inside the 16-bit range most Word measures have.
qint16 twips16(double points);

// The nearest of Word's sixteen indexed colours (1..16) to an RGB colour.
quint8 nearestColorIndex(quint8 red, quint8 green, quint8 blue);

// The character properties of a run's attributes, over the default style (no bold, italic,
// underline or colour; the default font at 12 points).
QByteArray characterProperties(const vx::Attributes &attributes, FontTable &fonts);

// The paragraph properties of a style, over the default style (left aligned, no indents or
// spacing, single lines, no tab stops).
QByteArray paragraphProperties(const vx::ParagraphStyle &style);

} // namespace WordExport
