/*
 * Packs text and position into step parameters through the factories, and reads them back when the
 * step runs to insert before, append or replace.
 */
#include "src/engine/builtins/textinsertaction.h"

std::shared_ptr<TextInsertAction> TextInsertAction::actionSimpleInsertBefore(const QString &text)
{
    return actionSimpleInsert(text, Before);
}

std::shared_ptr<TextInsertAction> TextInsertAction::actionSimpleInsertAfter(const QString &text)
{
    return actionSimpleInsert(text, After);
}

std::shared_ptr<TextInsertAction> TextInsertAction::actionSimpleInsert(
    const QString &text, qint64 where)
{
    return actionWithParams<TextInsertAction>(
        { { QStringLiteral("text_value"), text }, { QStringLiteral("where"), where } });
}

void TextInsertAction::performAction(vx::AttributedString &text)
{
    // The whole text is compared, blanks and line feeds included, so "Yes\n" does not match "yes".
    if (boolParam(QStringLiteral("use_conditional"))
        && text.string().compare(
               stringParam(QStringLiteral("conditional_value")), Qt::CaseInsensitive)
            != 0)
        return;

    // Built before the switch changes anything, so even a full replacement keeps the attributes of
    // the old first character; an empty text has no character 0 to ask.
    const vx::AttributedString inserted(stringParam(QStringLiteral("text_value")),
        text.isEmpty() ? vx::Attributes() : text.attributesAt(0));
    switch (integerParam(QStringLiteral("where"))) {
    case Before:
        text.insert(inserted, 0);
        break;
    case After:
        text.append(inserted);
        break;
    default:
        text.setAttributedString(inserted);
        break;
    }
}
