#pragma once

#include <QString>

// Why a request to clean would do nothing, in the words every door into the engine answers it
// with (the application's scripting and Services entries, the agent's), so that a script meets
// one reason whichever door it took.
namespace CleaningRefusal
{

// No cleaner was named.
QString noCleaner();
// No cleaner has the name or token.
QString unknownCleaner(const QString &cleanerName);
// The pasteboard does not exist or holds nothing; for the clipboard (no name, or the general
// pasteboard's), that it is empty.
QString nothingOnPasteboard(const QString &pasteboardName);

} // namespace CleaningRefusal
