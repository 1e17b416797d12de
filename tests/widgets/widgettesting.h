#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <ostream>

inline void PrintTo(const QColor &color, std::ostream *os)
{
    *os << color.name(QColor::HexArgb).toStdString();
}

inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}

inline void PrintTo(const QRectF &r, std::ostream *os)
{
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}

inline void PrintTo(const QPointF &p, std::ostream *os)
{
    *os << "QPointF(" << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QPoint &p, std::ostream *os)
{
    *os << "QPoint(" << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QSize &s, std::ostream *os)
{
    *os << "QSize(" << s.width() << " x " << s.height() << ')';
}

namespace widgettesting
{

// The widget drawn into an image of the given device pixel ratio over an opaque background,
// as a window of that ratio would show it.
inline QImage render(QWidget &widget, qreal ratio = 1.0, const QColor &background = Qt::white)
{
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Two colours that differ by at most `tolerance` in each component (0-255).
inline bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// A vertical split view with 1-point dividers and panes of the given widths, one after the
// other; shown, it lays them out itself.
template <typename View> struct SplitPanes {
    View view;
    QList<QWidget *> panes;

    explicit SplitPanes(const QList<int> &widths, int height)
    {
        view.setDividerStyle(View::ThinDivider);
        int x = 0;
        for (int width : widths) {
            auto *pane = new QWidget;
            view.addSubview(pane);
            pane->setGeometry(x, 0, width, height);
            panes.append(pane);
            x += width + 1;
        }
        view.resize(x - 1, height);
    }

    QList<int> widths() const
    {
        QList<int> result;
        for (QWidget *pane : panes)
            result.append(pane->width());
        return result;
    }

    QList<int> origins() const
    {
        QList<int> result;
        for (QWidget *pane : panes)
            result.append(pane->x());
        return result;
    }
};

} // namespace widgettesting
