#pragma once

#include "widgets/attachedwindowlayout.h"

#include <QBrush>
#include <QColor>
#include <QPointer>
#include <QWidget>

// A borderless, translucent window that carries one view and points at a spot on the screen
// or in another window with a triangular arrow. It can pick the side on which it appears so
// that it stays on the screen (AttachedWindowLayout::Automatic, decided once at creation).
// Whenever it is resized from outside it snaps back to its place beside the point.
//
// The view becomes a child of the window: a view that must outlive the window is taken back
// (setParent) before the window is deleted. The window keeps no hold on its parent window.
class AttachedWindow : public QWidget
{
    Q_OBJECT
public:
    // The point is in the parent window's coordinates, or global without one. No window for
    // a null view.
    static AttachedWindow *attachedWindow(QWidget *view, const QPointF &point,
        QWidget *parentWindow = nullptr, int side = AttachedWindowLayout::Automatic,
        qreal distance = 0);
    ~AttachedWindow() override;

    QWidget *view() const { return m_view; }
    QWidget *parentWindow() const { return m_parentWindow; }
    QPointF point() const { return m_point; }
    // Always one of the twelve sides.
    int side() const { return m_side; }
    qreal distance() const { return m_distance; }

    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    qreal borderWidth() const { return m_borderWidth; }
    // At most the view margin.
    void setBorderWidth(qreal width);
    qreal viewMargin() const { return m_metrics.viewMargin; }
    // At least 0; the corner radius and the arrow width are fitted again.
    void setViewMargin(qreal margin);
    qreal arrowBaseWidth() const { return m_metrics.arrowBaseWidth; }
    // At most what the view's shorter side, the margins and the corners leave.
    void setArrowBaseWidth(qreal width);
    qreal arrowHeight() const { return m_metrics.arrowHeight; }
    void setArrowHeight(qreal height);
    // 1.0 or 0.0; the setter truncates.
    qreal hasArrow() const { return m_metrics.hasArrow ? 1.0 : 0.0; }
    void setHasArrow(qreal hasArrow);
    qreal cornerRadius() const { return m_metrics.cornerRadius; }
    // Between 0 and half of what the shorter side and the margins leave beside the arrow.
    void setCornerRadius(qreal radius);
    qreal drawsRoundCornerBesideArrow() const
    {
        return m_metrics.drawsRoundCornerBesideArrow ? 1.0 : 0.0;
    }
    void setDrawsRoundCornerBesideArrow(qreal rounds);
    // The fill of the outline (the window itself stays clear).
    QColor windowBackgroundColor() const { return m_fill.color(); }
    void setBackgroundColor(const QColor &color);
    // Fills the outline with the image as a pattern; a null image is ignored.
    void setBackgroundImage(const QImage &image);

    // The outline in window coordinates.
    QPainterPath backgroundPath() const;

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return false; }
    // Closes the parent window when there is one, else this window.
    virtual void performClose();

    // Global (Qt) coordinates to the platform's upward ones and back, about the primary screen.
    static QPointF toPlatformCoordinates(const QPointF &point);
    static QRectF toPlatformCoordinates(const QRectF &rect);
    static QRectF fromPlatformCoordinates(const QRectF &rect);

    // Whether the clear parts of a window show what lies behind it (a compositor runs, or the
    // platform always composites). Where they do not, they would be drawn black: the window
    // is then shaped to its outline instead.
    static bool clearBackgroundShowsThrough();
    // Whether this window is shaped to its outline.
    bool isShapedToOutline() const { return m_shaped; }

protected:
    AttachedWindow(
        QWidget *view, const QPointF &point, QWidget *parentWindow, int side, qreal distance);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointF globalPoint() const;
    QRectF visibleFrame() const;
    void updateAttachedGeometry();
    void updateBackground();
    void redisplay();
    qreal shorterViewSide() const;

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_parentWindow;
    QPointF m_point;
    int m_side = AttachedWindowLayout::Below;
    // The side asked for; m_side is where the window went to stay on the screen.
    int m_preferredSide = AttachedWindowLayout::Below;
    qreal m_distance = 0;
    AttachedWindowLayout::Metrics m_metrics;
    QColor m_borderColor = Qt::white;
    qreal m_borderWidth = 2.0;
    QBrush m_fill;
    QRectF m_viewFrame;
    // How far the arrow moves along its edge to keep pointing at the point after a shift.
    qreal m_arrowShift = 0;
    bool m_resizing = false;
    bool m_shaped = false;
};
