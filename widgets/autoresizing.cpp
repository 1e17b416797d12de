/*
 * Moves and sizes the children of a container when it changes size, each by its own mask of
 * flexible margins and lengths. A resize arrives through an event filter installed on the
 * container or through a direct call, and both end in the same loop, which works out each frame
 * one axis at a time. Mask, unrounded frame and filter object hang on the widgets themselves, as
 * dynamic properties and a named child, so they go when the widgets go.
 */
#include "widgets/autoresizing.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

namespace Autoresizing
{

namespace
{

    const char *MaskProperty = "vxAutoresizingMask";
    // The unrounded frame of the last autoresize, so that repeated resizes do not drift by
    // the rounding of whole-pixel geometries.
    const char *FrameProperty = "vxAutoresizingFrame";
    const char *ResizerName = "vxAutoresizer";

    // Shares `delta` among the flexible parts of one axis.
    void resizeAxis(qreal &margin, qreal &length, qreal &farMargin, qreal delta,
        bool marginFlexible, bool lengthFlexible, bool farMarginFlexible)
    {
        // A part of negative length counts as 0 in the total. With parts 10, 60 and 20, a delta of
        // 40 and the last two flexible, the total is 80, so they grow by 30 and 10. If the total
        // is 0, the delta is divided by this count instead.
        const int flexibleCount
            = int(marginFlexible) + int(lengthFlexible) + int(farMarginFlexible);
        if (flexibleCount == 0 || delta == 0)
            return;
        const qreal total = (marginFlexible ? qMax<qreal>(margin, 0) : 0)
            + (lengthFlexible ? qMax<qreal>(length, 0) : 0)
            + (farMarginFlexible ? qMax<qreal>(farMargin, 0) : 0);
        auto share = [&](qreal part, bool flexible) -> qreal {
            if (!flexible)
                return 0;
            return total > 0 ? delta * qMax<qreal>(part, 0) / total : delta / flexibleCount;
        };
        const qreal marginShare = share(margin, marginFlexible);
        const qreal lengthShare = share(length, lengthFlexible);
        const qreal farShare = share(farMargin, farMarginFlexible);
        margin += marginShare;
        length += lengthShare;
        farMargin += farShare;
    }

    class Resizer : public QObject
    {
    public:
        explicit Resizer(QWidget *container)
            : QObject(container)
            , m_lastSize(container->size())
        {
            // The class declares no meta-object of its own, so the lookup in resizerOf rests on
            // this name.
            setObjectName(QLatin1String(ResizerName));
            container->installEventFilter(this);
        }

        // The size is remembered here rather than taken from the event: a hidden container
        // gets its resize events only when shown, without the size it had before.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Resize) {
                auto *container = static_cast<QWidget *>(watched);
                resizeSubviews(container, m_lastSize, container->size());
                m_lastSize = container->size();
            }
            // False lets the container go on to handle its own resize.
            return false;
        }

    private:
        QSize m_lastSize;
    };

    Resizer *resizerOf(const QWidget *container)
    {
        return container->findChild<Resizer *>(
            QLatin1String(ResizerName), Qt::FindDirectChildrenOnly);
    }

} // namespace

unsigned autoresizingMask(const QWidget *view)
{
    // A stored mask of 0 is valid and keeps the view fixed; the default is for a view without the
    // property and for null.
    const QVariant mask = view ? view->property(MaskProperty) : QVariant();
    return mask.isValid() ? mask.toUInt() : DefaultMask;
}

void setAutoresizingMask(QWidget *view, unsigned mask)
{
    if (view)
        view->setProperty(MaskProperty, mask);
}

QRectF resizedFrame(
    const QRectF &frame, const QSizeF &oldSize, const QSizeF &newSize, unsigned mask)
{
    qreal left = frame.left();
    qreal width = frame.width();
    qreal right = oldSize.width() - frame.right();
    resizeAxis(left, width, right, newSize.width() - oldSize.width(), mask & MinXMargin,
        mask & WidthSizable, mask & MaxXMargin);
    qreal top = frame.top();
    qreal height = frame.height();
    qreal bottom = oldSize.height() - frame.bottom();
    resizeAxis(top, height, bottom, newSize.height() - oldSize.height(), mask & MinYMargin,
        mask & HeightSizable, mask & MaxYMargin);
    // Shrinking can take more than a flexible length has: a width of 80, alone flexible in a
    // container going from 100 to 10, comes to -10 and is held at 0.
    return QRectF(left, top, qMax<qreal>(width, 0), qMax<qreal>(height, 0));
}

void resizeSubviews(QWidget *container, const QSize &oldSize, const QSize &newSize)
{
    if (!container || oldSize == newSize)
        return;
    const QLayout *layout = container->layout();
    for (QObject *object : container->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || (layout && layout->indexOf(child) >= 0))
            continue;
        // The stored frame counts while it still rounds to the real geometry; if something else
        // moved the child, or a size limit altered the result, the real geometry is taken. With
        // both side margins flexible at 10 and two growths by 1, the left goes to 10.5 and then
        // 11, where starting again from the rounded 11 would give 11.52, shown as 12.
        const QRectF stored = child->property(FrameProperty).toRectF();
        const QRectF frame
            = stored.toRect() == child->geometry() ? stored : QRectF(child->geometry());
        const QRectF resized = resizedFrame(frame, oldSize, newSize, autoresizingMask(child));
        child->setGeometry(resized.toRect());
        child->setProperty(FrameProperty, resized);
    }
}

void resizeSubviewsWithOldSize(QWidget *container, const QSize &oldSize)
{
    if (container)
        resizeSubviews(container, oldSize, container->size());
}

void setAutoresizesSubviews(QWidget *container, bool on)
{
    if (!container)
        return;
    // Asking for the state already in force changes nothing, so repeated calls do not stack up
    // filters.
    Resizer *resizer = resizerOf(container);
    if (on && !resizer)
        new Resizer(container);
    else if (!on && resizer)
        delete resizer;
}

bool autoresizesSubviews(const QWidget *container)
{
    return container && resizerOf(container);
}

} // namespace Autoresizing
