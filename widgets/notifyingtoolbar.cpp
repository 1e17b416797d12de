/*
 * Applies the visibility change first, so that listeners to the signal find it already made.
 */
#include "widgets/notifyingtoolbar.h"

void NotifyingToolbar::setVisible(bool visible)
{
    QToolBar::setVisible(visible);
    emit didChangeVisibleState();
}
