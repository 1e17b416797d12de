/*
 * Takes the characters of the text as HTML source and puts the styled result in their place, or
 * changes nothing when the conversion gives none.
 */
#include "src/engine/conversion/htmltortfaction.h"

#include "src/engine/conversion/htmlconversion.h"

std::shared_ptr<HTMLtoRTFAction> HTMLtoRTFAction::action()
{
    return std::make_shared<HTMLtoRTFAction>();
}

void HTMLtoRTFAction::performAction(vx::AttributedString &text)
{
    if (std::optional<vx::AttributedString> styled
        = HtmlConversion::styledTextFromHtml(text.string()))
        text.setAttributedString(*styled);
}
