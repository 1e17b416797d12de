/*
 * Hands the whole text, together with the date style held by the object, to RQTextCheck, which
 * edits it in place. The four factories differ only in the style they store, so a run takes the
 * same path whichever one made the action.
 */
#include "src/engine/builtins/normalizedateaction.h"

#include "common/foundation/attributedtextcheck.h"

std::shared_ptr<NormalizeDateAction> NormalizeDateAction::shortFormatAction()
{
    return std::make_shared<NormalizeDateAction>(DateStyle::Short);
}

std::shared_ptr<NormalizeDateAction> NormalizeDateAction::mediumFormatAction()
{
    return std::make_shared<NormalizeDateAction>(DateStyle::Medium);
}

std::shared_ptr<NormalizeDateAction> NormalizeDateAction::longFormatAction()
{
    return std::make_shared<NormalizeDateAction>(DateStyle::Long);
}

std::shared_ptr<NormalizeDateAction> NormalizeDateAction::fullFormatAction()
{
    return std::make_shared<NormalizeDateAction>(DateStyle::Full);
}

void NormalizeDateAction::performAction(vx::AttributedString &text)
{
    RQTextCheck::standardizeWithDateStyle(text, m_style);
}
