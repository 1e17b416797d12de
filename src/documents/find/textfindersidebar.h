#pragma once

#include "src/documents/find/textfinderview.h"

// The sidebar's search tab: the find pane with its matches tinted in the text, searching
// plain text when it opens.
class TextFinderSidebar : public TextFinderView
{
    Q_OBJECT
public:
    explicit TextFinderSidebar(QWidget *parent = nullptr);
};
