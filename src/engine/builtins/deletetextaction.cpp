/*
 * Empties a text in place by deleting its full range.
 */
#include "src/engine/builtins/deletetextaction.h"

void DeleteTextAction::performAction(vx::AttributedString &text)
{
    text.deleteCharacters({ 0, text.length() });
}
