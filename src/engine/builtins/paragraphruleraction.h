#pragma once

#include "src/engine/core/baseaction.h"

#include <memory>

// Aligns every paragraph that has a paragraph style; text without one is left alone. Made
// without an alignment it does nothing.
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
