#pragma once

#include "platform/core/log.h"

#include <QList>
#include <QObject>
#include <QVariant>

// Finding and removing items of the application's main menu (the main window's menu bar) by
// tag. They are templates so this library stays free of QtWidgets: the caller names its menu
// type, e.g. MenuUtilities::findMenuItemWithTag<QMenu>(window->menuBar(), 12).
namespace MenuUtilities
{

// The dynamic property that holds an item's tag; an item without one has the tag 0.
inline constexpr const char *TagProperty = "tag";

template <typename Item> int tagOf(const Item *item)
{
    return item->property(TagProperty).toInt();
}

template <typename Item> void setTag(Item *item, int tag)
{
    item->setProperty(TagProperty, tag);
}

// Looks at the top-level items from the last to the first: an item with the tag is the
// answer; otherwise the first item with the tag in that item's submenu (one level down).
template <typename Menu, typename MenuBar>
auto findMenuItemWithTag(MenuBar *mainMenu, int tag) -> decltype(mainMenu->actions().value(0))
{
    if (!mainMenu)
        return nullptr;
    const auto items = mainMenu->actions();
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (tagOf(*it) == tag)
            return *it;
        if (const Menu *submenu = (*it)->template menu<Menu *>()) {
            for (const auto item : submenu->actions()) {
                if (tagOf(item) == tag)
                    return item;
            }
        }
    }
    return nullptr;
}

// Removes the item from the submenu that holds it, or else from the main menu. False, with
// "Error: could not remove menuItem:<title>" in the log, when no menu holds it.
template <typename Menu, typename MenuBar, typename Item>
bool removeMenuItem(MenuBar *mainMenu, Item *item)
{
    if (item) {
        for (QObject *holder : item->associatedObjects()) {
            if (Menu *menu = qobject_cast<Menu *>(holder)) {
                menu->removeAction(item);
                return true;
            }
        }
        if (mainMenu && mainMenu->actions().contains(item)) {
            mainMenu->removeAction(item);
            return true;
        }
    }
    vx::log("Error: could not remove menuItem:%@", item ? QVariant(item->text()) : QVariant());
    return false;
}

// Finds the item with the tag and removes it; "Error: could not remove menuItem with tag:%d"
// in the log when that fails.
template <typename Menu, typename MenuBar> bool removeMenuItemWithTag(MenuBar *mainMenu, int tag)
{
    auto *item = findMenuItemWithTag<Menu>(mainMenu, tag);
    if (item && removeMenuItem<Menu>(mainMenu, item))
        return true;
    vx::log("Error: could not remove menuItem with tag:%d", tag);
    return false;
}

} // namespace MenuUtilities
