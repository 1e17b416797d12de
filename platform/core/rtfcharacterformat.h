#pragma once

#include "platform/core/attributes.h"

namespace vx
{

// The character formats of RTF text as the numbers its control words carry: font and colour
// indexes into the document's tables, the size in half points, the baseline offset in half
// points and the shadow in twips. The reader keeps one per group; the writer one for what it
// has written and one for what a run wants.
struct RtfCharacterFormat {
    // What a colour index holds before any colour word. A reader has seen none (-1: no colour,
    // even where the table has an entry 0); a writer starts at the automatic colour (0, what
    // \cf0 names), which is what every reader assumes.
    static constexpr int ReadingNoColor = -1;
    static constexpr int WritingAutomaticColor = 0;

    // The strikethrough words: \strike single, \striked double.
    enum Strike : int { NoStrike = 0, SingleStrike = 1, DoubleStrike = 2 };

    explicit RtfCharacterFormat(int noColor)
        : underlineColor(noColor)
        , strikeColor(noColor)
        , foreground(noColor)
        , background(noColor)
        , shadowColor(noColor)
    {
    }
    static RtfCharacterFormat forReading() { return RtfCharacterFormat(ReadingNoColor); }
    static RtfCharacterFormat forWriting() { return RtfCharacterFormat(WritingAutomaticColor); }

    int font = -1; // -1: no entry of the font table
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    int underline = UnderlineStyleNone;
    int underlineColor;
    int strike = NoStrike;
    int strikeColor;
    int foreground;
    int background;
    int superscript = 0; // 1 superscript, -1 subscript
    int baselineHalfPoints = 0;
    bool shadow = false;
    int shadowX = 0;
    int shadowY = 0;
    int shadowBlur = 0;
    int shadowOpacity = -1; // -1: not given
    int shadowColor;

    friend bool operator==(const RtfCharacterFormat &, const RtfCharacterFormat &) = default;
};

} // namespace vx
