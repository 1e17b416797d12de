#pragma once

#include <QList>
#include <QLocale>
#include <QTextOption>
#include <QWidget>

#include <optional>

// The scale of a text ruler: a band as wide as the text area, marked in inches or
// centimetres, with the indents of one paragraph and its tab stops. Values are in the text's
// own units (points, as paragraph formats keep them), measured from the text area's left edge.
//
// The scale draws and hit-tests; what a drag or a click means for the text is its owner's
// business: it is told through the signals when the mouse is released.
class RulerScale : public QWidget
{
    Q_OBJECT
public:
    enum class Unit { Inches, Centimetres };
    enum class Marker { None, FirstLineIndent, LeftIndent, RightIndent, TabStop };
    Q_ENUM(Marker)
    struct Hit {
        Marker marker = Marker::None;
        // The tab stop's index for TabStop.
        int tab = -1;
        bool operator==(const Hit &) const = default;
    };
    struct Markers {
        double firstLineIndent = 0;
        double leftIndent = 0;
        // Where the lines end, from the left edge: the text width less the right indent.
        double rightIndent = 0;
        QList<QTextOption::Tab> tabs;
        bool operator==(const Markers &) const = default;
    };

    static constexpr int ScaleHeight = 26;

    explicit RulerScale(QWidget *parent = nullptr);

    // Inches where the locale measures so, centimetres elsewhere.
    static Unit unitForLocale(const QLocale &locale);
    Unit unit() const { return m_unit; }
    void setUnit(Unit unit);
    static double pointsPerUnit(Unit unit);

    // The x of the text area's left edge in the scale, and the text area's width.
    void setTextArea(double origin, double width);
    double origin() const { return m_origin; }
    double textWidth() const { return m_textWidth; }

    const Markers &markers() const { return m_markers; }
    void setMarkers(const Markers &markers);

    // Conversions between the scale's x and the text's units.
    double xForValue(double value) const { return m_origin + value; }
    double valueForX(double x) const { return x - m_origin; }
    // The value at the nearest small tick, where a dragged marker or a new tab stop lands.
    double snapped(double value) const;

    // Where a marker is drawn; empty for a marker (or tab stop) the scale does not have.
    QRectF markerRect(Hit hit) const;
    // The marker under a point of the scale, indents before tab stops.
    Hit markerAt(QPointF point) const;

    // A value as the ruler shows it, such as "1.25 in".
    QString formatValue(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void indentMoved(RulerScale::Marker marker, double value);
    void tabAdded(double position);
    void tabMoved(int index, double position);
    void tabRemoved(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Drag {
        Hit hit;
        double start = 0;
        double value = 0;
        // A tab stop dragged off the scale goes when the mouse is released.
        bool removing = false;
    };

    double markerValue(Hit hit) const;
    double clampedValue(Marker marker, double value) const;
    // The markers as drawn: those of the paragraph, with a dragged one where it is now.
    Markers shownMarkers() const;
    QString toolTipAt(QPointF point) const;
    void drawTicks(QPainter &painter) const;
    void drawIndent(QPainter &painter, Marker marker, double x, bool active) const;
    void drawTab(QPainter &painter, const QTextOption::Tab &tab, bool active) const;

    Unit m_unit;
    double m_origin = 0;
    double m_textWidth = 0;
    Markers m_markers;
    std::optional<Drag> m_drag;
    // A click on the band outside any marker adds a tab stop when it is released there.
    std::optional<double> m_pendingTab;
};
