#include "extras/vermiloxmenu/vxstatusmenu.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace
{
// One indentation level, in spaces of the menu's font.
constexpr int IndentationSpaces = 4;

// QMenu measures an item by its action's text, not by the text initStyleOption hands the
// style, so an indented item would be drawn elided by the width of its indentation. This
// style widens each item to the text that is drawn.
class DrawnTextWidthStyle : public QProxyStyle
{
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
        const QWidget *widget) const override
    {
        QSize contents = size;
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            item && type == CT_MenuItem && item->menuItemType != QStyleOptionMenuItem::Separator) {
            const QString label = item->text.left(item->text.indexOf(u'\t'));
            const int drawn
                = item->fontMetrics
                      .boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, label)
                      .width();
            contents.setWidth(qMax(contents.width(), drawn));
        }
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    }
};

QStyle *drawnTextWidthStyle()
{
    // One for every such menu of the process; it follows the application's style.
    static QPointer<QStyle> style;
    if (!style) {
        style = new DrawnTextWidthStyle;
        style->setParent(qApp);
    }
    return style;
}
} // namespace

VXStatusMenu::VXStatusMenu(QWidget *parent)
    : QMenu(parent)
{
    setStyle(drawnTextWidthStyle());
}

VXStatusMenu::VXStatusMenu(const QString &title, QWidget *parent)
    : QMenu(title, parent)
{
    setStyle(drawnTextWidthStyle());
}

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
    if (color.isValid() && action->isEnabled()) {
        for (QPalette::ColorRole role :
            { QPalette::Text, QPalette::WindowText, QPalette::ButtonText })
            option->palette.setColor(role, color);
    }
    const int level = action->property(IndentationProperty).toInt();
    if (level > 0 && option->menuItemType != QStyleOptionMenuItem::Separator)
        option->text.prepend(QString(level * IndentationSpaces, u' '));
}
