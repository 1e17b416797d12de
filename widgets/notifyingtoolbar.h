#pragma once

#include <QToolBar>

// A tool bar that says when it has been shown or hidden (also when the window's own
// tool-bar menu does it).
class NotifyingToolbar : public QToolBar
{
    Q_OBJECT
public:
    using QToolBar::QToolBar;

    void setVisible(bool visible) override;

signals:
    void didChangeVisibleState();
};
