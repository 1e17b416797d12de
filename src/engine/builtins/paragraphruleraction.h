#pragma once

#include "src/engine/core/baseaction.h"

#include <functional>
#include <memory>

// Applies a change to the paragraph style of every paragraph of a rich text. A run of rich
// text without a paragraph style is laid out with the default one (readers attach a style
// only where it differs from the default), so it is changed from the default. A text without
// any attribute is plain: it has no paragraphs to lay out and stays as it is.
void changeParagraphStyles(
    vx::AttributedString &text, const std::function<void(vx::ParagraphStyle &)> &change);

// A text read from rich input (RTF, RTFD) stays rich even when it carries no attribute at all
// (RTF without any formatting): its paragraphs have the default style, which it is given here
// so that it is not taken for plain text. A text with attributes is left as it is; the default
// style writes as no style, so what the text writes as does not change.
void markAsRichText(vx::AttributedString &text);

// Aligns every paragraph of a rich text (see changeParagraphStyles); plain text is left
// alone. Made without an alignment it does nothing.
class ParagraphRulerAction : public BaseAction
{
public:
    ParagraphRulerAction() = default;
    explicit ParagraphRulerAction(vx::TextAlignment alignment);

    static std::shared_ptr<ParagraphRulerAction> leftAlignmentAction();
    static std::shared_ptr<ParagraphRulerAction> rightAlignmentAction();
    static std::shared_ptr<ParagraphRulerAction> centerAlignmentAction();
    static std::shared_ptr<ParagraphRulerAction> fullAlignmentAction();
    static std::shared_ptr<ParagraphRulerAction> naturalAlignmentAction();
    static std::shared_ptr<ParagraphRulerAction> textAlignmentAction(vx::TextAlignment alignment);

    vx::TextAlignment alignment() const { return m_alignment; }

    void performAction(vx::AttributedString &text) override;

private:
    vx::TextAlignment m_alignment = vx::TextAlignment::Left;
    bool m_applyAlignment = false;
};
