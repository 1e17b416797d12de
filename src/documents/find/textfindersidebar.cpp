#include "src/documents/find/textfindersidebar.h"

TextFinderSidebar::TextFinderSidebar(QWidget *parent)
    : TextFinderView(parent)
{
    setObjectName(QStringLiteral("TextFinderSidebar"));
    setHighlightResultsInTarget(true);
    // The tab starts on plain text; the user's stored options are left as they are.
    findParams().setSearchType(0);
    optionsHelper()->updateControls();
}
