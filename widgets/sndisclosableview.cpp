/*
 * Folds and unfolds a section of child widgets: folding records the section's size, hides the
 * children and takes off the difference between full and hidden height, and unfolding reverses
 * this. The height change itself is left to changeWindowHeightBy, which does nothing in the base
 * class and resizes the widget in RQCollapsableView. m_hiddenSubviews holds the children between
 * removeSubviews and restoreSubviews, which must alternate. m_inTransition keeps resizeEvent from
 * fitting the children while either step runs.
 */
#include "widgets/sndisclosableview.h"

#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"
#include "widgets/autoresizing.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace
{

// Unkeyed values of a keyed archive are numbered in the order they were written.
const QString HiddenHeightKey = QStringLiteral("$0");

} // namespace

SNDisclosableView::SNDisclosableView(QWidget *parent)
    : SNDisclosableView(Order {}, parent)
{
}

SNDisclosableView::SNDisclosableView(const QRect &frame, QWidget *parent)
    : SNDisclosableView(Order {}, parent)
{
    setGeometry(frame);
    m_originalHeight = frame.height();
}

SNDisclosableView::SNDisclosableView(Order order, QWidget *parent)
    : QWidget(parent)
    , m_order(order)
{
    setFocusPolicy(Qt::NoFocus);
}

SNDisclosableView::~SNDisclosableView() = default;

void SNDisclosableView::setIsShown(bool shown)
{
    if (shown)
        showContents();
    else
        hideContents();
}

void SNDisclosableView::toggleDisclosure()
{
    setIsShown(!m_isShown);
}

void SNDisclosableView::hideContents()
{
    if (!m_isShown)
        return;
    // Recorded once and then kept, so later folds use the first full height even if the section
    // has been resized since.
    if (!m_originalHeight)
        m_originalHeight = height();
    if (!m_order.keepsMaskWhileHidden) {
        // The mask is saved before it is cleared, because showContents puts this saved value back.
        m_resizeMask = Autoresizing::autoresizingMask(this);
        Autoresizing::setAutoresizingMask(this, Autoresizing::NotSizable);
    }
    // Must be taken before the height changes: showContents fits the children from this size to
    // the new one.
    m_sizeBeforeHidden = size();
    // Negative when folding: a full height of 120 and a hidden height of 20 give -100, and
    // showContents later adds the same 100.
    const qreal delta = -(*m_originalHeight - m_hiddenHeight);
    m_inTransition = true;
    if (m_order.removeBeforeResizing) {
        removeSubviews();
        changeWindowHeightBy(delta);
    } else {
        changeWindowHeightBy(delta);
        removeSubviews();
    }
    m_inTransition = false;
    update();
    m_isShown = false;
}

void SNDisclosableView::showContents()
{
    if (m_isShown)
        return;
    const qreal delta = originalHeight() - m_hiddenHeight;
    m_inTransition = true;
    // Here the section has its new height before the children return, so they are fitted to its
    // actual size.
    if (m_order.removeBeforeResizing) {
        changeWindowHeightBy(delta);
        restoreSubviews();
        Autoresizing::resizeSubviews(this, m_sizeBeforeHidden, size());
    } else {
        // Here the children return first, so they are fitted to the height the section is about to
        // get, not to its present one.
        restoreSubviews();
        Autoresizing::resizeSubviews(
            this, m_sizeBeforeHidden, QSize(width(), int(std::lround(originalHeight()))));
        changeWindowHeightBy(delta);
    }
    m_inTransition = false;
    m_isShown = true;
    if (!m_order.keepsMaskWhileHidden)
        Autoresizing::setAutoresizingMask(this, m_resizeMask);
    update();
}

void SNDisclosableView::removeSubviews()
{
    // A second call would record every child as hidden and lose the real states, so it is refused.
    if (m_hiddenSubviews) {
        vx::log("-[SNDisclosableView removeSubviews]: should have no hidden subviews yet");
        return;
    }
    QList<HeldView> held;
    const QObjectList children = this->children();
    // Child windows such as dialogs are left alone. Each other child's own hidden flag is stored
    // so that unfolding doesn't reveal one that was hidden before.
    for (QObject *child : children)
        if (auto *view = qobject_cast<QWidget *>(child); view && !view->isWindow())
            held.append({ view, view->isHidden() });
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        it->view->hide();
    m_hiddenSubviews = held;
}

void SNDisclosableView::restoreSubviews()
{
    if (!m_hiddenSubviews) {
        vx::log("-[SNDisclosableView restoreSubviews]: hiddenSubviews array is nil");
        return;
    }
    // Brought back from the last to the first, each on top of the ones before: the children
    // return in reverse stacking order.
    const QList<HeldView> held = *m_hiddenSubviews;
    // Emptied before any child is shown, so the next fold finds no held list.
    m_hiddenSubviews.reset();
    for (auto it = held.crbegin(); it != held.crend(); ++it) {
        // A held child may be gone by now; its entry is then null.
        if (!it->view)
            continue;
        it->view->raise();
        it->view->setVisible(!it->wasHidden);
    }
}

void SNDisclosableView::restoreAutoresizeMasks(const QList<unsigned> &masks, const QList<QWidget *> &views)
{
    for (qsizetype i = 0; i < masks.size() && i < views.size(); ++i)
        Autoresizing::setAutoresizingMask(views[i], masks[i]);
}

void SNDisclosableView::changeWindowHeightBy(qreal)
{
}

void SNDisclosableView::encode(vx::KeyedArchiver &archiver) const
{
    archiver.encodeDouble(m_hiddenHeight, HiddenHeightKey);
}

void SNDisclosableView::decode(vx::KeyedUnarchiver &unarchiver)
{
    // Decoding leaves the section unfolded and takes its present height as the full one, so the
    // geometry must be set before this call.
    m_isShown = true;
    m_originalHeight = height();
    m_hiddenHeight = unarchiver.decodeDouble(HiddenHeightKey);
}

void SNDisclosableView::resizeEvent(QResizeEvent *event)
{
    // Children follow the section's size only while they are shown; folding and unfolding
    // fit them once, from the size they had when the section was folded.
    if (m_isShown && !m_inTransition && event->oldSize().isValid())
        Autoresizing::resizeSubviewsWithOldSize(this, event->oldSize());
    QWidget::resizeEvent(event);
}

HideableView::HideableView(QWidget *parent)
    : SNDisclosableView(Order { true, false }, parent)
{
}

RQCollapsableView::RQCollapsableView(QWidget *parent)
    : SNDisclosableView(parent)
{
}

RQCollapsableView::RQCollapsableView(const QRect &frame, QWidget *parent)
    : SNDisclosableView(frame, parent)
{
}

void RQCollapsableView::changeWindowHeightBy(qreal delta)
{
    // The lasting height is the widget's own, and sizeHint reports it; updateGeometry then makes a
    // surrounding layout ask for it again.
    resize(width(), int(std::lround(height() + delta)));
    updateGeometry();
}

void RQCollapsableView::setBackground(const GradientBackground &background)
{
    m_background = background;
    update();
}

QSize RQCollapsableView::sizeHint() const
{
    return QSize(SNDisclosableView::sizeHint().width(), height());
}

void RQCollapsableView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_background.draw(painter, event->rect(), rect());
}
