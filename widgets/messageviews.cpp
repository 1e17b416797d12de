/*
 * Paints two placeholder views and switches a button between two icons. Both views draw rounded
 * paths from RQBezierPath and share the font and dash helpers below, so a change to one of these
 * can show in either view. The message box is worked out again from the widget's present size on
 * each paint, with nothing cached. The button keeps a plain and a highlighted image and swaps them
 * on its pressed and released signals.
 */
#include "widgets/messageviews.h"

#include "platform/core/stringstable.h"
#include "widgets/autoresizing.h"
#include "widgets/bezierpathutilities.h"
#include "widgets/imageutilities.h"

#include <QFontMetricsF>
#include <QPainter>

namespace
{

// The platform's named greys.
QColor darkGrey(qreal alpha = 1.0)
{
    return QColor::fromRgbF(1 / 3.0f, 1 / 3.0f, 1 / 3.0f, float(alpha));
}

QColor grey(qreal alpha = 1.0)
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f, float(alpha));
}

// Text measured "without attributes" uses the platform's plain 12-point font.
QFont plainFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

QFont cellFont(bool bold)
{
    QFont font;
    font.setPixelSize(13);
    font.setBold(bold);
    return font;
}

QPen dashedPen(const QColor &color)
{
    // This width and the divisor in the dash pattern must stay equal: 15 / 3 is 5 pen widths,
    // which comes to 15 units at width 3. Changing one alone would stretch or shrink the dashes.
    QPen pen(color, 3);
    // Qt counts dashes in pen widths.
    pen.setDashPattern({ 15.0 / 3, 5.0 / 3 });
    pen.setDashOffset(0);
    return pen;
}

} // namespace

UserMessageView::UserMessageView(QWidget *parent)
    : QWidget(parent)
    , m_message(vx::localized(QStringLiteral("There is no selection.")))
{
    Autoresizing::setAutoresizingMask(this,
        Autoresizing::MinXMargin | Autoresizing::WidthSizable | Autoresizing::MaxXMargin
            | Autoresizing::MinYMargin | Autoresizing::HeightSizable | Autoresizing::MaxYMargin);
}

QRectF UserMessageView::messageBoxRect() const
{
    const QSizeF bounds = size();
    QSizeF text(0, 0);
    if (!m_message.isEmpty())
        text = QFontMetricsF(plainFont())
                   .boundingRect(QRectF(QPointF(), bounds), Qt::TextWordWrap, m_message)
                   .size();
    // An empty message leaves the text size at zero and gives a box of 80 by 10. A text of 120 by
    // 15 in a view of 400 by 300 gives a box of 200 by 25 at (100, 137.5).
    const QSizeF box(text.width() + 80, text.height() + 10);
    return QRectF(
        QPointF(bounds.width() / 2 - box.width() / 2, bounds.height() / 2 - box.height() / 2), box);
}

void UserMessageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawMessageBox(painter);
}

void UserMessageView::drawMessageBox(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = messageBoxRect();
    const QPainterPath path = RQBezierPath::bezierPathWithRoundRectInRect(box, 10);
    if (m_style == DashedOutline)
        painter.strokePath(path, dashedPen(darkGrey(0.5)));
    else if (m_style == FilledBox)
        painter.fillPath(path, darkGrey(0.5));

    painter.setFont(cellFont(true));
    painter.setPen(m_style == DashedOutline ? darkGrey() : QColor(Qt::white));
    painter.drawText(
        box.translated(0, 3), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_message);
}

QPainterPath DropZoneView::emptyPath() const
{
    return RQBezierPath::bezierPathWithRoundRectInRect(QRectF(rect()).adjusted(5, 5, -5, -5), 15);
}

QPen DropZoneView::emptyPathPen(const QColor &color)
{
    return dashedPen(color);
}

void DropZoneView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(emptyPath(), emptyPathPen(grey(0.5)));
    painter.setFont(cellFont(false));
    painter.setPen(grey());
    painter.drawText(QRectF(rect()).adjusted(17, 17, -17, -17), Qt::AlignLeft | Qt::AlignTop,
        vx::localized(QStringLiteral("Here")));
}

TemplateButton::TemplateButton(QWidget *parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::pressed, this, [this] { showImage(true); });
    connect(this, &QPushButton::released, this, [this] { showImage(false); });
}

void TemplateButton::setImage(const QImage &image)
{
    m_image = image;
    m_alternateImage = RQImage::hilitedImage(image);
    // Asking isDown() keeps the highlighted look when the image is replaced while the button is
    // held.
    showImage(isDown());
}

void TemplateButton::showImage(bool pressed)
{
    const QImage &image = pressed ? m_alternateImage : m_image;
    setIcon(QIcon(QPixmap::fromImage(image)));
    // A null image clears the icon but keeps the last icon size. Otherwise the size is in logical
    // units: 64 by 64 pixels at a ratio of 2 give 32 by 32.
    if (!image.isNull())
        setIconSize((QSizeF(image.size()) / image.devicePixelRatio()).toSize());
}
