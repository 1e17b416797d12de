/*
 * Replaces styled text with its HTML source; when the conversion gives no result, the text keeps
 * its content and styles.
 */
#include "src/engine/conversion/rtftohtmlaction.h"

#include "src/engine/conversion/htmlconversion.h"

std::shared_ptr<RTFtoHTMLAction> RTFtoHTMLAction::action()
{
    return std::make_shared<RTFtoHTMLAction>();
}

void RTFtoHTMLAction::performAction(vx::AttributedString &text)
{
    if (std::optional<QString> html = HtmlConversion::htmlFromStyledText(text))
        text.setAttributedString(vx::AttributedString(*html));
}
