#pragma once

#include <QMenu>
#include <QPointer>
#include <QPushButton>

// A button that opens its menu below itself when pressed (menu mode), or acts as a plain
// button when menu mode is off. Menu mode comes on when the button is given a menu.
class DropDownButton : public QPushButton
{
    Q_OBJECT
public:
    explicit DropDownButton(QWidget *parent = nullptr);

    // The menu to open; not owned.
    QMenu *dropDownMenu() const { return m_menu; }
    void setDropDownMenu(QMenu *menu);
    bool usesMenu() const { return m_usesMenu; }
    void setUsesMenu(bool uses) { m_usesMenu = uses; }

    // Opens the menu below the button (its items refreshed first by the menu's own
    // aboutToShow); nothing without a menu.
    void runPopUp();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<QMenu> m_menu;
    bool m_usesMenu = false;
};
