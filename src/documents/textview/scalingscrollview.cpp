/*
 * Zooms a text view by having its document laid out for an off-screen image of a higher or lower
 * resolution. The image and its factor live in a child object of the view, where the ViewScaling
 * functions look them up, so a view without that child is at 1.0. In ScalingScrollView a step
 * chosen in the pop-up goes through the two-argument setScaleFactor to the delegate, while the
 * one-argument form scales the view itself.
 */
#include "src/documents/textview/scalingscrollview.h"

#include "platform/core/log.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QImage>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace
{

// The device a zoomed view's document is laid out for: a one-pixel image whose resolution is
// the view's times the zoom. It belongs to the view and goes with it.
class ScaledLayoutDevice : public QObject
{
public:
    explicit ScaledLayoutDevice(QTextEdit *view)
        : QObject(view)
        , image(1, 1, QImage::Format_ARGB32_Premultiplied)
    {
        // The lookup in of() goes by this name, so the two must stay the same.
        setObjectName(QStringLiteral("vxScaledLayoutDevice"));
    }

    static ScaledLayoutDevice *of(const QTextEdit *view)
    {
        return view->findChild<ScaledLayoutDevice *>(
            QStringLiteral("vxScaledLayoutDevice"), Qt::FindDirectChildrenOnly);
    }

    QImage image;
    double factor = 1.0;
};

void layOutAgain(QTextEdit *view)
{
    QTextDocument *document = view->document();
    // Marking the whole text dirty makes the layout measure it again for the device now set; the
    // text stays as it is.
    document->markContentsDirty(0, document->characterCount());
    view->viewport()->update();
}

} // namespace

namespace ViewScaling
{

double scale(const QTextEdit *view)
{
    const ScaledLayoutDevice *device = ScaledLayoutDevice::of(view);
    return device ? device->factor : 1.0;
}

double scalePercent(const QTextEdit *view)
{
    return scale(view) * 100.0;
}

void resetScaling(QTextEdit *view)
{
    ScaledLayoutDevice *device = ScaledLayoutDevice::of(view);
    if (!device)
        return;
    QAbstractTextDocumentLayout *layout = view->document()->documentLayout();
    // The layout must let go of the image before it is deleted. A device set by someone else is
    // left in place.
    if (layout->paintDevice() == &device->image)
        layout->setPaintDevice(nullptr);
    delete device;
    layOutAgain(view);
}

void setScale(QTextEdit *view, double factor)
{
    if (factor <= 0.0 || qFuzzyCompare(factor, 1.0)) {
        resetScaling(view);
        return;
    }
    ScaledLayoutDevice *device = ScaledLayoutDevice::of(view);
    if (!device)
        device = new ScaledLayoutDevice(view);
    device->factor = factor;
    // Dots per metre of the view's resolution times the factor.
    const auto perMetre = [factor](int dpi) { return int(std::lround(dpi * factor / 0.0254)); };
    // At 96 dpi and a factor of 1.5, 144 / 0.0254 gives 5669 dots per metre.
    device->image.setDotsPerMeterX(perMetre(view->viewport()->logicalDpiX()));
    device->image.setDotsPerMeterY(perMetre(view->viewport()->logicalDpiY()));
    view->document()->documentLayout()->setPaintDevice(&device->image);
    layOutAgain(view);
}

void setScalePercent(QTextEdit *view, double percent)
{
    setScale(view, percent / 100.0);
}

} // namespace ViewScaling

ScalingScrollView::ScalingScrollView(QTextEdit *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
}

void ScalingScrollView::setScaleFactor(double factor, bool adjustPopup)
{
    Q_UNUSED(adjustPopup)
    const double old = m_scaleFactor;
    // Stored before the delegate runs, so that scaleFactor() already gives it the new value.
    m_scaleFactor = factor;
    if (m_scaleDelegate)
        m_scaleDelegate(old, factor);
}

void ScalingScrollView::setScaleFactor(double factor)
{
    // Both are compared because the two-argument form stores a factor without scaling the view.
    if (factor == ViewScaling::scale(m_view) && factor == m_scaleFactor)
        return;
    m_scaleFactor = factor;
    if (m_view)
        ViewScaling::setScale(m_view, factor);
}

void ScalingScrollView::setupPopupButton(QComboBox *popup)
{
    popup->clear();
    for (const Step &step : ZoomSteps) {
        popup->addItem(QString::fromLatin1(step.title), step.scale);
        popup->setItemData(popup->count() - 1, step.tag, TagRole);
    }
    // The activated signal comes from the user's choice alone, so selectItemForScale does not set
    // off another zoom.
    connect(popup, &QComboBox::activated, this, [this, popup] { scalePopUpAction(popup); });
}

void ScalingScrollView::scalePopUpAction(QComboBox *popup)
{
    bool ok = false;
    const double scale = popup->currentData().toDouble(&ok);
    if (!ok || scale <= 0.0) {
        vx::log("Scale popup action: setting arbitrary zoom factors is not yet supported.");
        return;
    }
    setScaleFactor(scale, false);
}

void ScalingScrollView::selectItemForScale(QComboBox *popup, double scale)
{
    // Whole percents are compared, not doubles: 1.25 finds tag 125, while 1.1 gives 110, which no
    // step has, and clears the selection.
    const int tag = int(std::lround(scale * 100.0));
    popup->setCurrentIndex(popup->findData(tag, TagRole));
}

void ScalingScrollView::setHasHorizontalScroller(bool has)
{
    // Goes by way of the delegate; without one, only the stored factor changes.
    if (!has)
        setScaleFactor(1.0, false);
    if (m_view)
        m_view->setHorizontalScrollBarPolicy(has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
