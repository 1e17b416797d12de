/*
 * Opens the button's menu on a left press or on Space, Down, Return or Enter, and leaves other
 * events, or all of them while there is no menu, to QPushButton.
 */
#include "src/documents/sidebar/dropdownbutton.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

DropDownButton::DropDownButton(QWidget *parent)
    : QPushButton(parent)
{
}

void DropDownButton::setDropDownMenu(QMenu *menu)
{
    m_menu = menu;
    if (menu)
        m_usesMenu = true;
}

void DropDownButton::runPopUp()
{
    if (!m_menu)
        return;
    m_menu->setFont(font());
    // The press that led here is not passed to QPushButton, so the pressed look is set by hand.
    // popup() returns at once; the menu's hiding ends the look, through a connection made anew for
    // each opening.
    setDown(true);
    // bottomLeft() is the last row inside the button: at a height of 24 it is row 23, so the menu
    // starts at row 24.
    m_menu->popup(mapToGlobal(rect().bottomLeft() + QPoint(0, 1)));
    connect(
        m_menu, &QMenu::aboutToHide, this, [this] { setDown(false); }, Qt::SingleShotConnection);
}

void DropDownButton::mousePressEvent(QMouseEvent *event)
{
    if (m_usesMenu && m_menu && event->button() == Qt::LeftButton) {
        runPopUp();
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void DropDownButton::keyPressEvent(QKeyEvent *event)
{
    if (m_usesMenu && m_menu
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Down
            || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        runPopUp();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}
