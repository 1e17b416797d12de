/*
 * Turns the "attribute_tag" parameter into an attribute name, lets UserConditionalFindAttribute
 * select runs from the same parameters, and removes that attribute from each. A tag that maps to
 * no name changes nothing.
 */
#include "src/engine/builtins/removecharattributeaction.h"

#include "src/engine/steps/userconditionalfindattribute.h"

void RemoveCharAttributeAction::performAction(vx::AttributedString &text)
{
    const QString attribute = mappedAttributeTag(integerParam(QStringLiteral("attribute_tag")));
    if (attribute.isEmpty())
        return;
    UserConditionalFindAttribute selection(params());
    selection.calculateConditional(text);
    for (const vx::Range &range : selection.foundMatches())
        text.removeAttribute(attribute, range);
}
