/*
 * Cleans text by sending it through a fixed series of cleaners. The MultiAction is built from
 * zaverTokens in the constructor and serves every later run.
 */
#include "src/engine/builtins/zaveraction.h"

#include "src/engine/core/multiaction.h"

ZaverAction::ZaverAction()
    : m_steps(MultiAction::actionWithPerformNames(zaverTokens()))
{
}

std::shared_ptr<ZaverAction> ZaverAction::action()
{
    return std::make_shared<ZaverAction>();
}

const QStringList &ZaverAction::zaverTokens()
{
    // Each cleaner works on the result of the one before, so reordering them can change the
    // outcome.
    static const QStringList tokens {
        QStringLiteral("#REMOVE_CONTROL_CHARS"),
        QStringLiteral("#REMOVE_FORWARDING_CHARS"),
        QStringLiteral("#CONVERT_MIME"),
        QStringLiteral("#STRAIGHTEN_QUOTES"),
        QStringLiteral("#MAKE_PARAGRAPHS"),
        QStringLiteral("#REMOVE_EXTRA_SPACES"),
        QStringLiteral("#STRIP_GT_3CR"),
    };
    return tokens;
}

void ZaverAction::performAction(vx::AttributedString &text)
{
    m_steps->performAction(text);
}
