/*
 * Passes the text by reference to ActionEngine, which is asked to run the cleaner named in the
 * parameters.
 */
#include "src/engine/steps/userapplycleaner.h"

#include "src/engine/core/actionengine.h"

void UserApplyCleaner::performAction(vx::AttributedString &text)
{
    const QString cleaner = stringParam(QStringLiteral("cleaner_name"));
    if (cleaner.isEmpty())
        return;
    ActionEngine::doAction(cleaner, text);
}
