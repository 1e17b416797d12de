/*
 * Builds the sentences that tell why a request to clean does nothing; names taken from the request
 * pass through vx::logExcerpt before they are quoted.
 */
#include "model/cleaningrefusal.h"

#include "platform/core/log.h"
#include "platform/core/pasteboard.h"

namespace CleaningRefusal
{

QString noCleaner()
{
    return QStringLiteral("No cleaner is named: give a cleaner's name or token.");
}

QString unknownCleaner(const QString &cleanerName)
{
    return QStringLiteral("No cleaner is named \"%1\".").arg(vx::logExcerpt(cleanerName));
}

QString nothingOnPasteboard(const QString &pasteboardName)
{
    // isEmpty() is also true for a null string, so a request without a pasteboard name gets the
    // clipboard's sentence.
    if (pasteboardName.isEmpty() || pasteboardName == QLatin1String(vx::GeneralPasteboardName))
        return QStringLiteral("The clipboard is empty: there is nothing to clean.");
    return QStringLiteral("There is no pasteboard \"%1\", or it holds nothing.")
        .arg(vx::logExcerpt(pasteboardName));
}

} // namespace CleaningRefusal
