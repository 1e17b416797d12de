#pragma once

#include "platform/core/color.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace vx
{

// Attribute keys of an attributed string (the platform's names, kept so archives,
// pasteboards and RTF stay compatible).
inline constexpr const char *FontAttributeName = "NSFont";
inline constexpr const char *ForegroundColorAttributeName = "NSColor";
inline constexpr const char *BackgroundColorAttributeName = "NSBackgroundColor";
inline constexpr const char *UnderlineStyleAttributeName = "NSUnderline";
inline constexpr const char *UnderlineColorAttributeName = "NSUnderlineColor";
inline constexpr const char *StrikethroughStyleAttributeName = "NSStrikethrough";
inline constexpr const char *StrikethroughColorAttributeName = "NSStrikethroughColor";
inline constexpr const char *SuperscriptAttributeName = "NSSuperScript";
inline constexpr const char *LinkAttributeName = "NSLink";
inline constexpr const char *AttachmentAttributeName = "NSAttachment";
inline constexpr const char *ShadowAttributeName = "NSShadow";
inline constexpr const char *ParagraphStyleAttributeName = "NSParagraphStyle";

// Values of the underline and strikethrough attributes (an integer in the QVariant).
enum UnderlineStyle : int {
    UnderlineStyleNone = 0x00,
    UnderlineStyleSingle = 0x01,
    UnderlineStyleThick = 0x02,
    UnderlineStyleDouble = 0x09,
};

// The character that stands for an attachment in the text.
inline constexpr char16_t AttachmentCharacter = u'\uFFFC';

// A font as a text attribute: enough to name it in RTF and to find it with the font system.
struct Font {
    QString family; // "Helvetica"
    QString postScriptName; // "Helvetica-Bold"
    double pointSize = 12.0;
    bool bold = false;
    bool italic = false;
    bool fixedPitch = false;

    friend bool operator==(const Font &, const Font &) = default;
};

enum class TextAlignment : int {
    Left = 0,
    Right = 1,
    Center = 2,
    Justified = 3,
    Natural = 4,
};

struct TextTab {
    TextAlignment alignment = TextAlignment::Left;
    double location = 0.0; // points from the paragraph's leading margin

    friend bool operator==(const TextTab &, const TextTab &) = default;
};

// How a paragraph is laid out. Indents and spacings are in points; a tail indent of 0 means
// "to the right margin", a negative one is measured from it.
struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    double lineHeightMultiple = 0.0; // 0: not set
    double lineSpacing = 0.0;
    double minimumLineHeight = 0.0;
    double paragraphSpacing = 0.0; // after the paragraph
    double paragraphSpacingBefore = 0.0;
    double headIndent = 0.0;
    double tailIndent = 0.0;
    double firstLineHeadIndent = 0.0;
    QList<TextTab> tabStops;

    // Alignment from its stored number; numbers outside 0..4 give Natural.
    static TextAlignment alignmentFromInt(qint64 value);

    friend bool operator==(const ParagraphStyle &, const ParagraphStyle &) = default;
};

struct Shadow {
    double offsetWidth = 0.0;
    double offsetHeight = 0.0;
    double blurRadius = 0.0;
    std::optional<Color> color; // none: the default shadow colour (black at one third)

    friend bool operator==(const Shadow &, const Shadow &) = default;
};

// A file embedded in the text at an AttachmentCharacter.
struct TextAttachment {
    QString fileName;
    QByteArray data;

    friend bool operator==(const TextAttachment &, const TextAttachment &) = default;
};

} // namespace vx

Q_DECLARE_METATYPE(vx::Font)
Q_DECLARE_METATYPE(vx::TextTab)
Q_DECLARE_METATYPE(vx::ParagraphStyle)
Q_DECLARE_METATYPE(vx::Shadow)
Q_DECLARE_METATYPE(vx::TextAttachment)
