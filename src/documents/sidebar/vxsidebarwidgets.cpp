/*
 * Three widgets paint themselves in full, sharing two greys for edges and fills. The tab button
 * draws its frame only while checked, so its look follows the checked state that the strip sets.
 * The other two draw the panel's background and a push button whose label is left to the style.
 */
#include "src/documents/sidebar/vxsidebarwidgets.h"

#include "widgets/bezierpathutilities.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace
{

const QColor EdgeColor(0x88, 0x88, 0x88);
const QColor FillColor(0xf0, 0xf0, 0xf0);

} // namespace

VXSidebarButton::VXSidebarButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    // Tab reaches the button but a click does not give it focus, so clicking a tab leaves the
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(20, 20));
}

void VXSidebarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(FillColor);
        RQBezierPath::fillRoundRectInRect(painter, frame, 3);
        QPainterPath outline
            = RQBezierPath::bezierPathWithRoundRectInRect(frame.adjusted(1, 1, -1, -1), 3);
        painter.setPen(QPen(EdgeColor, 1));
        painter.setBrush(Qt::NoBrush);
        RQBezierPath::singlePixelStroke(painter, outline);
    }
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    icon().paint(&painter, rect(), Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Inset by 3 on each side: a 40 by 33 button gets a focus frame of 34 by 27.
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void VXSidebarContainerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), FillColor);
    QPen pen(palette().color(QPalette::Dark));
    pen.setWidthF(0.5);
    painter.setPen(pen);
    painter.drawRect(QRectF(0, 0, 1, height()));
}

void VXSidebarBevelButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(EdgeColor, 2));
    // The darker fill is the only sign that the button is pressed.
    painter.setBrush(isDown() ? FillColor.darker(110) : FillColor);
    // The inset of 1 is half the pen's width, so a stroke centred on this outline stays inside the
    // widget.
    RQBezierPath::fillRoundRectInRect(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 2);
    RQBezierPath::strokeRoundRectInRect(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 2);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}
