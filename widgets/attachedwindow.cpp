/*
 * Places a window beside a point, sizes it around the view it carries and paints an outline with
 * an arrow towards that point. The geometry comes from AttachedWindowLayout, whose y grows
 * upwards, so positions are flipped on the way in and flipped back before Qt gets them. The
 * constructor settles the side, and redisplay() repeats the placement and then the background
 * after a resize or a change of metrics. That order matters, because the outline is built from the
 * side and arrow shift that the placement has just stored.
 */
#include "widgets/attachedwindow.h"

#include "platform/x11/compositing.h"
#include "widgets/drawingadditions.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace
{

// The bottom edge of the primary screen, about which y is mirrored for every screen. Without a
// screen it is 0, and the flip merely negates y.
qreal flipHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const QRect geometry = screen->geometry();
    return geometry.y() + geometry.height();
}

} // namespace

QPointF AttachedWindow::toPlatformCoordinates(const QPointF &point)
{
    return QPointF(point.x(), flipHeight() - point.y());
}

QRectF AttachedWindow::toPlatformCoordinates(const QRectF &rect)
{
    // A rectangle is flipped by its far edge, so that y names its lower edge afterwards. With a
    // flip height of 1080, y 100 and height 200 give 1080 - 300 = 780; flipping again gives 1080 -
    // 980 = 100.
    return QRectF(rect.x(), flipHeight() - (rect.y() + rect.height()), rect.width(), rect.height());
}

bool AttachedWindow::clearBackgroundShowsThrough()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform == QLatin1String("xcb"))
        return vx::x11CompositingManagerRunning();
    // On other platforms the answer is no, so windows there are shaped to their outline.
    return false;
}

QRectF AttachedWindow::fromPlatformCoordinates(const QRectF &rect)
{
    // The flip is its own inverse.
    return toPlatformCoordinates(rect);
}

AttachedWindow *AttachedWindow::attachedWindow(
    QWidget *view, const QPointF &point, QWidget *parentWindow, int side, qreal distance)
{
    if (!view)
        return nullptr;
    return new AttachedWindow(view, point, parentWindow, side, distance);
}

AttachedWindow::AttachedWindow(
    QWidget *view, const QPointF &point, QWidget *parentWindow, int side, qreal distance)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_view(view)
    , m_parentWindow(parentWindow)
    , m_point(point)
    , m_side(side)
    , m_distance(distance)
    , m_fill(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.75f))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_shaped = !clearBackgroundShowsThrough();
    setWindowOpacity(1.0);
    resize(view->size());
    // A side outside the range, Automatic included, is replaced here by a concrete one, so later
    // code can rely on a real side. The parent's frame is passed in the same upward coordinates as
    // the point.
    if (m_side < AttachedWindowLayout::Left || m_side >= AttachedWindowLayout::Automatic) {
        std::optional<QRectF> parentFrame;
        if (m_parentWindow)
            parentFrame = toPlatformCoordinates(QRectF(m_parentWindow->window()->frameGeometry()));
        m_side = AttachedWindowLayout::bestSide(toPlatformCoordinates(globalPoint()),
            QSizeF(view->size()), m_distance, visibleFrame(), parentFrame, m_metrics);
    }
    m_preferredSide = m_side;
    updateAttachedGeometry();
    updateBackground();
    // The geometry was computed while the view still had its old parent, so the view's own frame
    // is set here. Qt hides a widget when its parent changes, hence the show() below.
    view->setParent(this);
    view->setGeometry(m_viewFrame.toRect());
    view->show();
}

AttachedWindow::~AttachedWindow() = default;

QPointF AttachedWindow::globalPoint() const
{
    return m_parentWindow ? QPointF(m_parentWindow->mapToGlobal(m_point)) : m_point;
}

QRectF AttachedWindow::visibleFrame() const
{
    const QScreen *screen
        = m_parentWindow ? m_parentWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? toPlatformCoordinates(QRectF(screen->availableGeometry())) : QRectF();
}

qreal AttachedWindow::shorterViewSide() const
{
    return m_view ? qMin(m_view->width(), m_view->height()) : 0;
}

// Places the window from the view's current size. Starting from m_preferredSide each time lets a
// window that was flipped earlier return to its first side once there is room.
void AttachedWindow::updateAttachedGeometry()
{
    if (!m_view)
        return;
    const QSizeF viewSize(m_view->size());
    // Wholly on the screen: flipped to the other side of the point, or shifted, when needed.
    m_side = m_preferredSide;
    const QPointF point = toPlatformCoordinates(globalPoint());
    // May replace m_side with the opposite side, so the edge, arrow shift and view frame below
    // must be worked out after this call.
    const QRectF frame = AttachedWindowLayout::frameOnVisibleArea(
        m_side, point, viewSize, m_distance, visibleFrame(), m_metrics);
    // A window shifted along the screen's edge keeps its arrow on the point.
    const QRectF unshifted
        = AttachedWindowLayout::windowFrame(m_side, point, viewSize, m_distance, m_metrics);
    const AttachedWindowLayout::Edge edge = AttachedWindowLayout::arrowEdge(m_side);
    // If the window belongs at x 900 but was moved to 870, the shift is 30: the arrow goes 30 to
    // the right inside the window and still meets the point.
    m_arrowShift
        = edge == AttachedWindowLayout::Edge::Top || edge == AttachedWindowLayout::Edge::Bottom
        ? unshifted.x() - frame.x()
        : unshifted.y() - frame.y();
    // For a window below its point, with a margin of 10, an arrow height of 15, a scale of 1 and a
    // view 100 high, the window is 135 high and the view starts at 135 - 110 = 25 from the top.
    const QRectF inView = AttachedWindowLayout::viewFrame(m_side, viewSize, m_metrics);
    // The view's frame with the window's top at 0.
    m_viewFrame = QRectF(inView.x(), frame.height() - (inView.y() + inView.height()),
        inView.width(), inView.height());
    setGeometry(fromPlatformCoordinates(frame).toRect());
    if (m_view->parentWidget() == this)
        m_view->setGeometry(m_viewFrame.toRect());
}

void AttachedWindow::updateBackground()
{
    // Without a compositor only the outline is the window, so no black shows around it.
    if (m_shaped)
        bwShapeWindowToOutline(this, backgroundPath());
    update();
}

void AttachedWindow::redisplay()
{
    // Setting the geometry can itself bring a resize event, which leads back here; the flag ends
    // that recursion.
    if (m_resizing)
        return;
    m_resizing = true;
    updateAttachedGeometry();
    updateBackground();
    m_resizing = false;
}

QPainterPath AttachedWindow::backgroundPath() const
{
    if (!m_view)
        return {};
    const QSizeF viewSize(m_view->size());
    const QRectF inView = AttachedWindowLayout::viewFrame(m_side, viewSize, m_metrics);
    const QPainterPath upward
        = AttachedWindowLayout::backgroundPath(m_side, inView, m_metrics, m_arrowShift);
    // The layout's path has y growing upwards from the window's lower edge; mapping y to height -
    // y turns it into widget coordinates.
    const qreal height = AttachedWindowLayout::windowSize(m_side, viewSize, m_metrics).height();
    return QTransform(1, 0, 0, -1, 0, height).map(upward);
}

void AttachedWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = backgroundPath();
    painter.setClipPath(outline);
    painter.fillPath(outline, m_fill);
    if (m_borderWidth > 0) {
        // Twice as wide, clipped to its inner half.
        QPen pen(m_borderColor, 2 * m_borderWidth * m_metrics.scale);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(outline, pen);
    }
}

void AttachedWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    redisplay();
}

void AttachedWindow::performClose()
{
    if (m_parentWindow)
        m_parentWindow->close();
    else
        close();
}

void AttachedWindow::setBorderColor(const QColor &color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    updateBackground();
}

void AttachedWindow::setBorderWidth(qreal width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = std::min(width, m_metrics.viewMargin);
    updateBackground();
}

void AttachedWindow::setViewMargin(qreal margin)
{
    if (margin == m_metrics.viewMargin)
        return;
    m_metrics.viewMargin = std::max<qreal>(margin, 0);
    // Refits the radius to the new margin, which in turn refits the arrow width and ends in
    // redisplay().
    setCornerRadius(m_metrics.cornerRadius);
}

void AttachedWindow::setArrowBaseWidth(qreal width)
{
    // With a margin of 10, a shorter side of 100 and a radius of 8, the arrow may be 120 - 8 = 112
    // wide, or 104 when the corner beside it is round too.
    qreal limit = 2 * m_metrics.viewMargin + shorterViewSide() - m_metrics.cornerRadius;
    if (m_metrics.drawsRoundCornerBesideArrow)
        limit -= m_metrics.cornerRadius;
    // Never below 0: a tiny view gets no arrow rather than an inverted one.
    m_metrics.arrowBaseWidth = std::max<qreal>(std::min(width, limit), 0);
    redisplay();
}

void AttachedWindow::setArrowHeight(qreal height)
{
    if (height == m_metrics.arrowHeight)
        return;
    m_metrics.arrowHeight = height;
    redisplay();
}

void AttachedWindow::setHasArrow(qreal hasArrow)
{
    const bool on = int(hasArrow) != 0;
    if (on == m_metrics.hasArrow)
        return;
    // The layout reserves the arrow's height whether or not the arrow is drawn, so the window
    // keeps its size and only the outline is renewed.
    m_metrics.hasArrow = on;
    updateBackground();
}

void AttachedWindow::setCornerRadius(qreal radius)
{
    // With a margin of 10, a shorter side of 100 and an arrow 20 wide, the radius may reach (120 -
    // 20) / 2 = 50.
    const qreal limit
        = (2 * m_metrics.viewMargin + shorterViewSide() - m_metrics.arrowBaseWidth) / 2;
    m_metrics.cornerRadius = std::max<qreal>(std::min(radius, limit), 0);
    setArrowBaseWidth(m_metrics.arrowBaseWidth);
}

void AttachedWindow::setDrawsRoundCornerBesideArrow(qreal rounds)
{
    const bool on = int(rounds) != 0;
    if (on == m_metrics.drawsRoundCornerBesideArrow)
        return;
    m_metrics.drawsRoundCornerBesideArrow = on;
    // The setting changes the arrow's inset and with it the window's position on the extending
    // sides, so a repaint alone would not do.
    redisplay();
}

void AttachedWindow::setBackgroundColor(const QColor &color)
{
    // The style is checked too, since an image brush also reports a colour and could match by
    // chance.
    if (m_fill.style() == Qt::SolidPattern && m_fill.color() == color)
        return;
    m_fill = QBrush(color);
    updateBackground();
}

void AttachedWindow::setBackgroundImage(const QImage &image)
{
    if (image.isNull())
        return;
    m_fill = QBrush(image);
    updateBackground();
}
