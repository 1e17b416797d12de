#include "src/engine/builtins/paragraphruleraction.h"

ParagraphRulerAction::ParagraphRulerAction(vx::TextAlignment alignment)
    : m_alignment(alignment)
    , m_applyAlignment(true)
{
}

std::shared_ptr<ParagraphRulerAction> ParagraphRulerAction::leftAlignmentAction()
{
    return textAlignmentAction(vx::TextAlignment::Left);
}

std::shared_ptr<ParagraphRulerAction> ParagraphRulerAction::rightAlignmentAction()
{
    return textAlignmentAction(vx::TextAlignment::Right);
}

std::shared_ptr<ParagraphRulerAction> ParagraphRulerAction::centerAlignmentAction()
{
    return textAlignmentAction(vx::TextAlignment::Center);
}

std::shared_ptr<ParagraphRulerAction> ParagraphRulerAction::fullAlignmentAction()
{
    return textAlignmentAction(vx::TextAlignment::Justified);
}

std::shared_ptr<ParagraphRulerAction> ParagraphRulerAction::naturalAlignmentAction()
{
    return textAlignmentAction(vx::TextAlignment::Natural);
}

std::shared_ptr<ParagraphRulerAction> ParagraphRulerAction::textAlignmentAction(
    vx::TextAlignment alignment)
{
    return std::make_shared<ParagraphRulerAction>(alignment);
}

void ParagraphRulerAction::performAction(vx::AttributedString &text)
{
    if (!m_applyAlignment)
        return;
    const QString key = vx::ParagraphStyleAttributeName;
    const QMetaType styleType = QMetaType::fromType<vx::ParagraphStyle>();
    text.enumerateAttribute(
        key, { 0, text.length() },
        [&](const QVariant &value, vx::Range range, bool *) {
            if (value.metaType() != styleType)
                return;
            auto style = value.value<vx::ParagraphStyle>();
            if (style.alignment == m_alignment)
                return;
            style.alignment = m_alignment;
            text.addAttribute(key, QVariant::fromValue(style), range);
        },
        vx::AttributedString::EnumerationOption::Reverse);
}
