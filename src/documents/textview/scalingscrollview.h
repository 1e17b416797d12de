#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QComboBox;
class QTextEdit;

// Scaling of a text view: one unit of text drawn `factor` units large. The view's document is
// laid out for a device whose resolution is the screen's times the factor, so every font,
// indent and picture of the text scales, whatever sizes the text itself carries, while the
// stored text keeps them unchanged. Lines still wrap to the view's width at any zoom.
namespace ViewScaling
{
double scale(const QTextEdit *view);
double scalePercent(const QTextEdit *view);
void resetScaling(QTextEdit *view);
void setScale(QTextEdit *view, double factor);
void setScalePercent(QTextEdit *view, double percent);
} // namespace ViewScaling

// The zoom of a document's text view and its zoom pop-up: the pop-up offers the zoom steps,
// and each change of the factor goes to the scale delegate, which scales the view and selects
// the pop-up's item.
class ScalingScrollView : public QObject
{
    Q_OBJECT
public:
    using ScaleDelegate = std::function<void(double oldScale, double newScale)>;

    struct Step {
        const char *title;
        double scale;
        int tag;
    };
    static constexpr Step ZoomSteps[] = {
        { "100%", 1.0, 100 },
        { "125%", 1.25, 125 },
        { "150%", 1.5, 150 },
        { "200%", 2.0, 200 },
        { "400%", 4.0, 400 },
    };
    // Role of a pop-up item's tag; the scale is the item's data.
    static constexpr int TagRole = Qt::UserRole + 1;

    explicit ScalingScrollView(QTextEdit *view, QObject *parent = nullptr);

    double scaleFactor() const { return m_scaleFactor; }
    // Stores the factor and tells the delegate, also when it is unchanged.
    void setScaleFactor(double factor, bool adjustPopup);
    // Scales the view; nothing when the factor is unchanged.
    void setScaleFactor(double factor);
    void setScaleDelegate(ScaleDelegate delegate) { m_scaleDelegate = std::move(delegate); }

    void setupPopupButton(QComboBox *popup);
    void scalePopUpAction(QComboBox *popup);
    // Selects the item whose tag is the scale in percent; none when no step has it.
    static void selectItemForScale(QComboBox *popup, double scale);

    // Hiding the horizontal scroller goes back to the unscaled view first.
    void setHasHorizontalScroller(bool has);

private:
    QPointer<QTextEdit> m_view;
    double m_scaleFactor = 1.0;
    ScaleDelegate m_scaleDelegate;
};
