/*
 * Changes paragraph styles by walking the runs of the paragraph-style attribute and writing back
 * those whose style really differs. Each alignment factory ends in textAlignmentAction, and
 * performAction passes a small change function to changeParagraphStyles. That function skips a
 * text without attributes, so markAsRichText has to come first for a rich text that carries none.
 */
#include "src/engine/builtins/paragraphruleraction.h"

// Sets the flag as well: without it performAction returns early, and the default Left of
// m_alignment is never applied.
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
    changeParagraphStyles(text, [&](vx::ParagraphStyle &style) { style.alignment = m_alignment; });
}

namespace
{

bool hasNoAttributes(const vx::AttributedString &text)
{
    // Stays true when the walk visits no run.
    bool plain = true;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &attributes, vx::Range, bool *stop) {
            // Stops at the first run with attributes; otherwise a later bare run would set the
            // result back to true.
            plain = attributes.isEmpty();
            *stop = !plain;
        });
    return plain;
}

} // namespace

void markAsRichText(vx::AttributedString &text)
{
    if (text.length() > 0 && hasNoAttributes(text))
        text.addAttribute(QString::fromLatin1(vx::ParagraphStyleAttributeName),
            QVariant::fromValue(vx::ParagraphStyle()), { 0, text.length() });
}

void changeParagraphStyles(
    vx::AttributedString &text, const std::function<void(vx::ParagraphStyle &)> &change)
{
    if (hasNoAttributes(text))
        return;
    const QString key = vx::ParagraphStyleAttributeName;
    const QMetaType styleType = QMetaType::fromType<vx::ParagraphStyle>();
    text.enumerateAttribute(
        key, { 0, text.length() },
        [&](const QVariant &value, vx::Range range, bool *) {
            // A value of another type under this key is left alone; converting it would give a
            // default style, and the change would then overwrite it.
            if (value.isValid() && value.metaType() != styleType)
                return;
            const vx::ParagraphStyle before
                = value.isValid() ? value.value<vx::ParagraphStyle>() : vx::ParagraphStyle();
            vx::ParagraphStyle style = before;
            change(style);
            // A run without a style gets one only if the change moves it away from the default, so
            // an alignment equal to the default adds no attribute.
            if (style != before)
                text.addAttribute(key, QVariant::fromValue(style), range);
        },
        vx::AttributedString::EnumerationOption::Reverse);
}
