/*
 * Reports every setVisible call after it is applied, even without change.
 */
#include "widgets/rqtoolbar.h"

void RQToolbar::setVisible(bool visible)
{
    QToolBar::setVisible(visible);
    emit didChangeVisibleState();
}
