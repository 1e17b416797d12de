#pragma once

#include <QMenu>

// A menu whose items may carry a text colour and an indentation level, as the cleaner items
// of a group do. Both are properties of the item (`itemColor`, `indentationLevel`); a menu
// the desktop draws itself (a status menu exported to the panel) shows the plain titles.
class VXStatusMenu : public QMenu
{
    Q_OBJECT

public:
    static constexpr const char *ColorProperty = "itemColor";
    static constexpr const char *IndentationProperty = "indentationLevel";

    explicit VXStatusMenu(QWidget *parent = nullptr);
    explicit VXStatusMenu(const QString &title, QWidget *parent = nullptr);

    static void setItemColor(QAction *item, const QColor &color);
    static void setIndentationLevel(QAction *item, int level);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};
