/*
 * Folds a widget by hiding its children and requesting a smaller height, and unfolds it by
 * reversing both. The base class manages the state and leaves the actual resizing to the virtual
 * changeWindowHeightBy(), which CollapsibleView implements on itself. removeSubviews() and
 * restoreSubviews() work as a pair around the held list, and the size saved on folding is what the
 * children are later fitted from. While a fold is in progress, resizeEvent() leaves the children
 * alone.
 */
#include "widgets/foldingsection.h"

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

FoldingSection::FoldingSection(QWidget *parent)
    : FoldingSection(Order {}, parent)
{
}

FoldingSection::FoldingSection(const QRect &frame, QWidget *parent)
    : FoldingSection(Order {}, parent)
{
    setGeometry(frame);
    m_originalHeight = frame.height();
}

FoldingSection::FoldingSection(Order order, QWidget *parent)
    : QWidget(parent)
    , m_order(order)
{
    setFocusPolicy(Qt::NoFocus);
}

FoldingSection::~FoldingSection() = default;

void FoldingSection::setIsShown(bool shown)
{
    if (shown)
        showContents();
    else
        hideContents();
}

void FoldingSection::toggleDisclosure()
{
    setIsShown(!m_isShown);
}

void FoldingSection::hideContents()
{
    if (!m_isShown)
        return;
    // Captured on the first fold only, so later folds use the same full height.
    if (!m_originalHeight)
        m_originalHeight = height();
    if (!m_order.keepsMaskWhileHidden) {
        // The mask must be saved before it is switched off, since showContents() puts this value
        // back.
        m_resizeMask = Autoresizing::autoresizingMask(this);
        Autoresizing::setAutoresizingMask(this, Autoresizing::NotSizable);
    }
    m_sizeBeforeHidden = size();
    // With a full height of 120 and a hidden height of 20 this is -100, and showContents() asks
    // for +100. Both use the stored height, so a section stretched to 150 folds to 50 and returns
    // to 150.
    const qreal delta = -(*m_originalHeight - m_hiddenHeight);
    // m_isShown is still true during the resize, so this flag is what stops resizeEvent() from
    // squeezing the children.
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

void FoldingSection::showContents()
{
    if (m_isShown)
        return;
    const qreal delta = originalHeight() - m_hiddenHeight;
    m_inTransition = true;
    if (m_order.removeBeforeResizing) {
        // Here the section has already been resized, so the children are fitted to its actual
        // size.
        changeWindowHeightBy(delta);
        restoreSubviews();
        Autoresizing::resizeSubviews(this, m_sizeBeforeHidden, size());
    } else {
        // Here the children return before the section grows, so they are fitted to the full height
        // it is about to get.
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

void FoldingSection::removeSubviews()
{
    if (m_hiddenSubviews) {
        vx::log("-[SNDisclosableView removeSubviews]: should have no hidden subviews yet");
        return;
    }
    QList<HeldView> held;
    const QObjectList children = this->children();
    // Layouts and other non-widgets are skipped, as are child windows such as dialogs. isHidden()
    // records a child's own state; isVisible() would also be false merely because the section is
    // not on screen.
    for (QObject *child : children)
        if (auto *view = qobject_cast<QWidget *>(child); view && !view->isWindow())
            held.append({ view, view->isHidden() });
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        it->view->hide();
    // Set even when there are no children: an empty list still means "folded" to
    // restoreSubviews().
    m_hiddenSubviews = held;
}

void FoldingSection::restoreSubviews()
{
    if (!m_hiddenSubviews) {
        vx::log("-[SNDisclosableView restoreSubviews]: hiddenSubviews array is nil");
        return;
    }
    // Brought back from the last to the first, each on top of the ones before: the children
    // return in reverse stacking order.
    const QList<HeldView> held = *m_hiddenSubviews;
    m_hiddenSubviews.reset();
    // Children A, B, C come back as C, B, A. raise() also reorders the parent's child list, so the
    // next round returns them to A, B, C.
    for (auto it = held.crbegin(); it != held.crend(); ++it) {
        // The pointer is null if the child was deleted while the section was folded.
        if (!it->view)
            continue;
        it->view->raise();
        it->view->setVisible(!it->wasHidden);
    }
}

void FoldingSection::restoreAutoresizeMasks(
    const QList<unsigned> &masks, const QList<QWidget *> &views)
{
    for (qsizetype i = 0; i < masks.size() && i < views.size(); ++i)
        Autoresizing::setAutoresizingMask(views[i], masks[i]);
}

void FoldingSection::changeWindowHeightBy(qreal) { }

void FoldingSection::encode(vx::KeyedArchiver &archiver) const
{
    archiver.encodeDouble(m_hiddenHeight, HiddenHeightKey);
}

// Takes the current height as the full one, so the geometry has to be set before decoding.
void FoldingSection::decode(vx::KeyedUnarchiver &unarchiver)
{
    m_isShown = true;
    m_originalHeight = height();
    m_hiddenHeight = unarchiver.decodeDouble(HiddenHeightKey);
}

void FoldingSection::resizeEvent(QResizeEvent *event)
{
    // Children follow the section's size only while they are shown; folding and unfolding
    // fit them once, from the size they had when the section was folded.
    if (m_isShown && !m_inTransition && event->oldSize().isValid())
        Autoresizing::resizeSubviewsWithOldSize(this, event->oldSize());
    QWidget::resizeEvent(event);
}

HideableView::HideableView(QWidget *parent)
    : FoldingSection(Order { true, false }, parent)
{
}

CollapsibleView::CollapsibleView(QWidget *parent)
    : FoldingSection(parent)
{
}

CollapsibleView::CollapsibleView(const QRect &frame, QWidget *parent)
    : FoldingSection(frame, parent)
{
}

void CollapsibleView::changeWindowHeightBy(qreal delta)
{
    resize(width(), int(std::lround(height() + delta)));
    // sizeHint() reports the current height, so a surrounding layout must be told to ask again.
    updateGeometry();
}

void CollapsibleView::setBackground(const GradientBackground &background)
{
    m_background = background;
    update();
}

QSize CollapsibleView::sizeHint() const
{
    return QSize(FoldingSection::sizeHint().width(), height());
}

void CollapsibleView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_background.draw(painter, event->rect(), rect());
}
