#pragma once

#include "platform/core/color.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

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
// Our own key: the text of a footnote or endnote, kept inline where its reference mark stands
// (value: Footnote). The platform has no such attribute; RTF and plain-text rendering know it.
inline constexpr const char *FootnoteAttributeName = "VXFootnote";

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

enum class WritingDirection : int {
    Natural = -1,
    LeftToRight = 0,
    RightToLeft = 1,
};

struct TextTab {
    TextAlignment alignment = TextAlignment::Left;
    double location = 0.0; // points from the paragraph's leading margin

    friend bool operator==(const TextTab &, const TextTab &) = default;
};

// One cell of a table, as each paragraph of the cell carries it. Rows and columns count from
// 0; a cell spans columnSpan grid columns and rowSpan rows (the rows it covers have no cell of
// their own there). Paragraphs belong to one table while they carry the same `table` number.
struct TextTableBlock {
    qint64 table = 0;
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    double width = 0.0; // points; 0: not set
    // Border widths in points; 0: no border on that edge.
    double borderTop = 0.0;
    double borderLeft = 0.0;
    double borderBottom = 0.0;
    double borderRight = 0.0;

    friend bool operator==(const TextTableBlock &, const TextTableBlock &) = default;
};

// One level of a list. The marker is not part of the text: it is made from the format and the
// item's number. Formats hold literal text around one placeholder: "{decimal}",
// "{lower-roman}", "{upper-roman}", "{lower-alpha}", "{upper-alpha}" number the items;
// "{disc}", "{circle}", "{square}", "{hyphen}", "{diamond}", "{check}" stand for bullets.
// Paragraphs whose lists share an identifier belong to one list and number on across other
// paragraphs; each level of it is one TextList.
struct TextList {
    qint64 identifier = 0;
    QString markerFormat = QStringLiteral("{disc}");
    int startingItemNumber = 1;
    // The marker is prefixed with the marker of the enclosing item ("1." then "1.2.").
    bool prependEnclosingMarker = false;

    // The marker for an item number, without the enclosing marker.
    QString marker(int itemNumber) const;
    // The placeholder of the format ("decimal", "disc"...), or empty for a literal marker.
    QString placeholder() const;
    bool isBullet() const;

    friend bool operator==(const TextList &, const TextList &) = default;
};

// A footnote or endnote: the text that carries it is the note's text. Notes next to each other
// differ by their identifier.
struct Footnote {
    qint64 identifier = 0;
    bool endnote = false;

    friend bool operator==(const Footnote &, const Footnote &) = default;
};

// Numbers the items of lists in text order: give it the lists of each paragraph in turn and it
// answers the paragraph's marker ("2.", "\u2022", "1.3." with enclosing markers).
class TextListNumbering
{
public:
    QString markerFor(const QList<TextList> &lists);

private:
    struct Level {
        TextList list;
        int number;
    };
    QHash<qint64, std::vector<Level>> m_levels; // by the outermost list's identifier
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
    WritingDirection baseWritingDirection = WritingDirection::Natural;
    // The table cells the paragraph lies in, the outermost table first.
    QList<TextTableBlock> textBlocks;
    // The lists the paragraph is an item of, the outermost first: its level is the count - 1.
    QList<TextList> textLists;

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

// A file embedded in the text at an AttachmentCharacter. A picture is shown at its width and
// height in points, or, while they are 0, at its own size (imagesize.h).
struct TextAttachment {
    QString fileName;
    QByteArray data;
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const TextAttachment &, const TextAttachment &) = default;
};

} // namespace vx

Q_DECLARE_METATYPE(vx::Font)
Q_DECLARE_METATYPE(vx::TextTab)
Q_DECLARE_METATYPE(vx::TextTableBlock)
Q_DECLARE_METATYPE(vx::TextList)
Q_DECLARE_METATYPE(vx::Footnote)
Q_DECLARE_METATYPE(vx::ParagraphStyle)
Q_DECLARE_METATYPE(vx::Shadow)
Q_DECLARE_METATYPE(vx::TextAttachment)
