/*
 * Stores a colour and an indentation level as properties on menu actions and applies them when the
 * menu prepares an item for drawing.
 */
#include "extras/vermiloxMenu/vxstatusmenu.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace
{
// One indentation level, in spaces of the menu's font.
constexpr int IndentationSpaces = 4;
} // namespace

void VXStatusMenu::setItemColor(QAction *item, const QColor &color)
{
    item->setProperty(ColorProperty, color);
}

void VXStatusMenu::setIndentationLevel(QAction *item, int level)
{
    item->setProperty(IndentationProperty, level);
}

void VXStatusMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (!action)
        return;
    const QColor color = action->property(ColorProperty).value<QColor>();
    // An action without a colour yields an invalid QColor; it keeps the style's colours, and so
    // does a disabled item.
    if (color.isValid() && action->isEnabled()) {
        for (QPalette::ColorRole role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText })
            option->palette.setColor(role, color);
    }
    const int level = action->property(IndentationProperty).toInt();
    // Level 2 puts 2 × 4 = 8 spaces before the text.
    if (level > 0 && option->menuItemType != QStyleOptionMenuItem::Separator)
        option->text.prepend(QString(level * IndentationSpaces, u' '));
}
