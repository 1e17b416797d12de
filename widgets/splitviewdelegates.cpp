/*
 * Supplies split views with divider limits and, in one of the two delegates, a resize layout. Both
 * delegates read a layout resource through forEachLayoutEntry and take a limit only if isNumber
 * accepts its value. The priority delegate stores minimums by subview index and subview indices by
 * priority; on a resize it hands out the change in length and sets the subviews' geometry itself.
 * The limits delegate keeps the dictionaries as given, looks values up when a drag asks, and
 * passes the subviews around the divider to SplitLayout. Setting a limit moves nothing by itself:
 * it takes effect at the next drag or resize that asks.
 */
#include "widgets/splitviewdelegates.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "widgets/splitlayout.h"

#include <QWidget>

#include <functional>

namespace
{

const QString MinKey = QStringLiteral("min");
const QString MaxKey = QStringLiteral("max");
const QString PriorityKey = QStringLiteral("priority");

// Hands each subview's dictionary of the layout resource over with its index; a missing
// resource, or one that is no array, hands over nothing.
void forEachLayoutEntry(
    const QString &name, const std::function<void(const QVariantMap &, int)> &take)
{
    const QString path = vx::Bundle::main().pathForResource(name, QStringLiteral("plist"));
    if (path.isEmpty())
        return;
    const QVariant value = vx::PropertyList::readFile(path);
    if (value.metaType().id() != QMetaType::QVariantList)
        return;
    const QVariantList entries = value.toList();
    // An entry that is no dictionary is skipped but still uses up its index, so the dictionaries
    // after it stay matched to their own subviews.
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].metaType().id() == QMetaType::QVariantMap)
            take(entries[i].toMap(), i);
}

bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

void PrioritySplitViewDelegate::setWithNamedResource(const QString &name)
{
    forEachLayoutEntry(
        name, [this](const QVariantMap &entry, int index) { setWithDictionary(entry, index); });
}

void PrioritySplitViewDelegate::setWithDictionary(const QVariantMap &dictionary, int subviewIndex)
{
    // The keys are independent: one that is absent or not a number leaves the earlier setting for
    // this subview in place.
    if (isNumber(dictionary.value(MinKey)))
        setMinimumLength(dictionary.value(MinKey).toDouble(), subviewIndex);
    if (isNumber(dictionary.value(PriorityKey)))
        setPriority(dictionary.value(PriorityKey).toInt(), subviewIndex);
    if (isNumber(dictionary.value(MaxKey)))
        setMaximumLength(dictionary.value(MaxKey).toDouble(), subviewIndex);
}

void PrioritySplitViewDelegate::setMinimumLength(qreal length, int viewIndex)
{
    m_lengthsByViewIndex.insert(viewIndex, length);
}

void PrioritySplitViewDelegate::setPriority(int priority, int viewIndex)
{
    // Keyed by priority and not by subview, because the resize walks this map and relies on its
    // ascending key order.
    m_viewIndicesByPriority.insert(priority, viewIndex);
}

void PrioritySplitViewDelegate::setMinimumLengthAndPriority(
    qreal length, int priority, int viewIndex)
{
    setMinimumLength(length, viewIndex);
    setPriority(priority, viewIndex);
}

void PrioritySplitViewDelegate::setMaximumLength(qreal, int) { }

std::optional<qreal> PrioritySplitViewDelegate::splitViewConstrainMinCoordinate(
    SplitView *splitView, qreal, int index)
{
    const QList<QWidget *> views = splitView->subviews();
    if (index < 0 || index >= views.size())
        return {};
    // A subview without a stored minimum counts as 0, which makes its own origin the limit.
    return splitView->originOf(views[index]) + m_lengthsByViewIndex.value(index);
}

std::optional<qreal> PrioritySplitViewDelegate::splitViewConstrainMaxCoordinate(
    SplitView *splitView, qreal, int index)
{
    const QList<QWidget *> views = splitView->subviews();
    if (index < 0 || index + 1 >= views.size())
        return {};
    QWidget *before = views[index];
    QWidget *after = views[index + 1];
    // The divider's thickness cancels out. With `before` at 0 and 200 long, a 10 point divider and
    // `after` 100 long, the far end is 310; a divider at p leaves `after` 310 - 10 - p, so a
    // minimum of 80 allows p up to 220, which is 0 + 200 + 100 - 80.
    return splitView->originOf(before) + splitView->lengthOf(before) + splitView->lengthOf(after)
        - m_lengthsByViewIndex.value(index + 1);
}

bool PrioritySplitViewDelegate::splitViewResizeSubviewsWithOldSize(
    SplitView *splitView, const QSizeF &oldSize)
{
    const QList<QWidget *> views = splitView->subviews();
    const qreal crossLength = splitView->crossLengthOf(QSizeF(splitView->size()));
    qreal delta = splitView->length() - splitView->lengthOf(oldSize);
    QList<qreal> lengths;
    for (QWidget *view : views)
        lengths.append(splitView->lengthOf(view));

    int handled = 0;
    // Growth goes entirely to the first valid entry. Shrinkage stops at each minimum and the rest
    // moves on: with delta -80, a pane of 200 with minimum 150 ends at 150 and leaves -30 for the
    // next. A pane already below its minimum is raised to it while shrinkage remains, which adds
    // to what later panes must give up.
    for (auto it = m_viewIndicesByPriority.cbegin(); it != m_viewIndicesByPriority.cend(); ++it) {
        const int index = it.value();
        if (index < 0 || index >= views.size())
            continue;
        const qreal length = lengths[index];
        const qreal minimum = m_lengthsByViewIndex.value(index);
        if (delta > 0 || length + delta >= minimum) {
            lengths[index] = length + delta;
            delta = 0;
        } else if (delta < 0) {
            delta += length - minimum;
            lengths[index] = minimum;
        }
        // Counts entries that name an existing subview, including those reached after delta has
        // become 0, so the total can be compared with the subview count below.
        ++handled;
    }

    QString report;
    // Missing priorities are reported in preference to a shortfall. When the panes are at their
    // minimums and shrinkage is left, delta is still negative, so length() - delta is the length
    // they would need: 300 with -40 left reports 340. Leftovers under half a point are ignored.
    if (handled != views.size())
        report = vx::format("Number of valid views in priority list is less than the subview count "
                            "of split view %p.",
            quintptr(splitView));
    else if (qAbs(delta) >= 0.5)
        report
            = vx::format("Split view %p resized smaller than minimum %@ of %f", quintptr(splitView),
                splitView->isVertical() ? QStringLiteral("width") : QStringLiteral("height"),
                splitView->length() - delta);
    // A window dragged below its minimums fails on every step of the drag: one line will do.
    const QString kind = report.section(QLatin1Char(' '), 0, 3);
    // Only the first four words are compared, because the full shortfall text contains a length
    // that changes with each step. A resize without a report clears the memory, so the next
    // failure is logged again.
    if (!report.isEmpty() && kind != m_lastReport)
        vx::log("%@", report);
    m_lastReport = report.isEmpty() ? QString() : kind;

    // The offset keeps its fractions and only the finished rectangle is rounded, so rounding does
    // not add up from pane to pane. The position across the axis is kept, while the size across it
    // becomes the split view's full cross length.
    qreal offset = 0;
    const qreal thickness = splitView->dividerThickness();
    for (int i = 0; i < views.size(); ++i) {
        const QSizeF size = splitView->sizeWith(qMax<qreal>(lengths[i], 0), crossLength);
        const QPointF origin = splitView->isVertical() ? QPointF(offset, views[i]->y())
                                                       : QPointF(views[i]->x(), offset);
        views[i]->setGeometry(QRectF(origin, size).toRect());
        offset += lengths[i] + thickness;
    }
    // Tells the split view that the layout is done, even after a reported problem.
    return true;
}

void SubviewLimitsDelegate::setSplitViewOptionsWithNamedResource(const QString &name)
{
    forEachLayoutEntry(
        name, [this](const QVariantMap &entry, int index) { setSplitViewOptions(entry, index); });
}

void SubviewLimitsDelegate::setSplitViewOptions(const QVariantMap &options, int subviewIndex)
{
    // Replaces the subview's whole dictionary; keys from an earlier call are not merged in.
    m_splitViewOptions.insert(subviewIndex, options);
}

QVariant SubviewLimitsDelegate::numberValueForKey(const QString &key, int subviewIndex) const
{
    if (key.isEmpty() || !m_splitViewOptions.contains(subviewIndex))
        return {};
    const QVariant value = m_splitViewOptions.value(subviewIndex).value(key);
    return isNumber(value) ? value : QVariant();
}

double SubviewLimitsDelegate::floatValueForKey(const QString &key, int subviewIndex) const
{
    // A missing value and a stored 0 look the same to the caller. Where the difference matters, as
    // for the maximum, numberValueForKey is asked directly.
    const QVariant value = numberValueForKey(key, subviewIndex);
    return value.isValid() ? value.toDouble() : 0;
}

qreal SubviewLimitsDelegate::subviewMinimumSize(int index) const
{
    return floatValueForKey(MinKey, index);
}

qreal SubviewLimitsDelegate::subviewMaximumSize(int index) const
{
    const QVariant value = numberValueForKey(MaxKey, index);
    return value.isValid() ? value.toDouble() : SplitLayout::NoMaximum;
}

namespace
{

// The limits of the subviews on either side of divider i, as the split layout reads them.
struct Neighbours {
    SplitLayout::Subview before;
    SplitLayout::Subview after;
    // False for the last subview; `after` then holds no real limits and callers pass a null
    // pointer in its place.
    bool hasAfter = false;
};

// The index must name an existing subview, as views[index] is read unchecked; both callers test
// the range first.
Neighbours neighbours(const SplitView *splitView, const SubviewLimitsDelegate &delegate, int index)
{
    const QList<QWidget *> views = splitView->subviews();
    Neighbours result;
    auto describe = [&](int i) {
        return SplitLayout::Subview { float(splitView->originOf(views[i])),
            float(splitView->lengthOf(views[i])), true, float(delegate.subviewMinimumSize(i)),
            float(delegate.subviewMaximumSize(i)) };
    };
    result.before = describe(index);
    if (index + 1 < views.size()) {
        result.after = describe(index + 1);
        result.hasAfter = true;
    }
    return result;
}

} // namespace

std::optional<qreal> SubviewLimitsDelegate::splitViewConstrainMinCoordinate(
    SplitView *splitView, qreal proposed, int index)
{
    if (index < 0 || index >= splitView->subviews().size())
        return {};
    const Neighbours around = neighbours(splitView, *this, index);
    return SplitLayout::constrainMinCoordinate(float(proposed), around.before,
        around.hasAfter ? &around.after : nullptr, float(splitView->dividerThickness()));
}

std::optional<qreal> SubviewLimitsDelegate::splitViewConstrainMaxCoordinate(
    SplitView *splitView, qreal proposed, int index)
{
    if (index < 0 || index >= splitView->subviews().size())
        return {};
    const Neighbours around = neighbours(splitView, *this, index);
    return SplitLayout::constrainMaxCoordinate(float(proposed), around.before,
        around.hasAfter ? &around.after : nullptr, float(splitView->dividerThickness()));
}
