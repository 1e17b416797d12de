#pragma once

#include "src/engine/core/baseaction.h"

#include <QList>

// Joins the lines of each paragraph into one line: single line breaks inside a paragraph
// become spaces, blank lines keep paragraphs apart, list items (numbered or bulleted) and
// separator lines of dashes keep their own lines, and blanks at the end of lines go.
class MakeParagraphsAction : public BaseAction
{
public:
    MakeParagraphsAction();

    static std::shared_ptr<MakeParagraphsAction> standardAction();

    void performAction(vx::AttributedString &text) override;

    // Replaces each line break that is followed by more text of the same paragraph with a
    // space; a break before a list-item marker, at the end or before another break stays.
    static void stripReturns(vx::AttributedString &text);

    // The characters that mark, while the action works, a line that keeps its break and a
    // separator line. The text's own occurrences of these characters (and of the escape
    // character) are escaped before the work and restored after it, so no user text is ever
    // taken for a marker.
    static constexpr char16_t KeepBreakMarker = 0xE000;
    static constexpr char16_t SeparatorMarker = 0xE001;

private:
    QList<BaseActionPtr> m_beforeJoining;
    QList<BaseActionPtr> m_afterJoining;
};
