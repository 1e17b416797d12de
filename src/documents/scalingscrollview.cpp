/*
 * Scales the text of a QTextEdit through its font's point size and ties the scale to a zoom popup.
 * The factor and the unscaled size are kept as dynamic properties on the view itself, so the
 * ViewScaling functions need no object of their own. A popup choice is only recorded and passed to
 * the scale delegate, while the one-argument setScaleFactor changes the view's font directly.
 */
#include "src/documents/scalingscrollview.h"

#include "platform/core/log.h"

#include <QComboBox>
#include <QTextEdit>

#include <cmath>

namespace
{

const char *const BaseSizeProperty = "vxUnscaledPointSize";
const char *const ScaleProperty = "vxScale";

} // namespace

namespace ViewScaling
{

double scale(const QTextEdit *view)
{
    const QVariant value = view->property(ScaleProperty);
    return value.isValid() ? value.toDouble() : 1.0;
}

double scalePercent(const QTextEdit *view)
{
    return scale(view) * 100.0;
}

void resetScaling(QTextEdit *view)
{
    const QVariant base = view->property(BaseSizeProperty);
    if (base.isValid()) {
        QFont font = view->font();
        font.setPointSizeF(base.toDouble());
        view->setFont(font);
    }
    view->setProperty(ScaleProperty, 1.0);
}

void setScale(QTextEdit *view, double factor)
{
    // Going back to the unscaled size first keeps factors from compounding: 12 points at 1.5 gives
    // 18, and a following 2.0 gives 24, not 36. A factor of zero or less stops after this, with
    // the view at 1.0.
    resetScaling(view);
    if (factor <= 0.0)
        return;
    QFont font = view->font();
    view->setProperty(BaseSizeProperty, font.pointSizeF());
    font.setPointSizeF(font.pointSizeF() * factor);
    view->setFont(font);
    view->setProperty(ScaleProperty, factor);
}

void setScalePercent(QTextEdit *view, double percent)
{
    setScale(view, percent / 100.0);
    view->viewport()->update();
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
    m_scaleFactor = factor;
    if (m_scaleDelegate)
        m_scaleDelegate(old, factor);
}

void ScalingScrollView::setScaleFactor(double factor)
{
    // Both values are compared because the two-argument overload changes m_scaleFactor without
    // touching the view: when it has recorded 1.5 and the view is still at 1.0, a call with 1.5
    // must get through.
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
    // QComboBox emits activated for the user's choices only, so selectItemForScale can set the
    // index without starting another scaling.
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
    // Rounded because the product can fall just short of the whole percent, as 0.29 * 100 does.
    // When no item has the tag, findData gives -1, which leaves the popup without a selection.
    const int tag = int(std::lround(scale * 100.0));
    popup->setCurrentIndex(popup->findData(tag, TagRole));
}

void ScalingScrollView::setHasHorizontalScroller(bool has)
{
    if (!has)
        setScaleFactor(1.0, false);
    if (m_view)
        m_view->setHorizontalScrollBarPolicy(has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
