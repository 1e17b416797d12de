#pragma once

#include "platform/core/attributedstring.h"

#include <QString>

#include <vector>

namespace WordExport
{

// The main text of a Word file made from an attributed string: its characters as Word counts
// them (a paragraph mark 13 ends every paragraph, the last included, so a final line break
// of the text is the last paragraph's mark; 11 breaks a line; 1
// stands for a picture), the runs of characters with their attributes, and the paragraphs
// with their styles. Control characters that would mean something else to Word are left
// out, and so are attachments that are not PNG or JPEG pictures.
struct WordStory {
    struct CharacterRun {
        qsizetype start = 0;
        qsizetype end = 0;
        vx::Attributes attributes;
        int picture = -1; // index into pictures for a picture character
    };
    struct Paragraph {
        qsizetype end = 0; // after its mark
        vx::ParagraphStyle style;
    };

    QString text;
    std::vector<CharacterRun> runs;
    std::vector<Paragraph> paragraphs;
    std::vector<vx::TextAttachment> pictures; // PNG and JPEG pictures, with their sizes

    static WordStory from(const vx::AttributedString &source);
};

} // namespace WordExport
