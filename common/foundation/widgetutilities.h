#pragma once

#include <QObject>

// Helpers over widgets. They are templates so this library stays free of QtWidgets: they
// compile where the caller's widget types are known, and work on any view type that offers
// the calls they make (QWidget and QMenuBar do).

// Hides the view when it can be hidden.
template <typename View> void RQUtil_HideButton(View *view)
{
    if constexpr (requires { view->setHidden(true); }) {
        if (view)
            view->setHidden(true);
    }
}

// Enables or disables each direct child view (not their children).
template <typename View> void QFEnableAllChildControls(View *view, bool flag)
{
    if (!view)
        return;
    for (QObject *child : view->children())
        if (auto *childView = dynamic_cast<View *>(child))
            childView->setEnabled(flag);
}

// Takes the item out of the application's main menu (the main window's menu bar); the other
// items keep their order.
template <typename MenuBar, typename Item>
void removeItemFromMainMenu(MenuBar *mainMenu, Item *item)
{
    if (mainMenu && item)
        mainMenu->removeAction(item);
}
