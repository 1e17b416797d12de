/*
 * Lays out, animates and draws a split view whose first or last subview can collapse. The view is
 * its own base-class delegate; a delegate set from outside is kept as a second one, and its
 * answers to the delegate questions come before the view's own. Layout goes through
 * resizeAndAdjustSubviews, which checks the kept proportions, turns them into sizes and places the
 * subviews one after another. A drag clears those proportions, so the next layout measures them
 * afresh. The collapsed flag and the remembered uncollapsed size are shared by the toggle
 * animation, the double click, the mouse press and the resize callback, which must keep them in
 * step with the real lengths.
 */
#include "widgets/collapsiblesplitview.h"

#include "platform/core/keyedarchiver.h"
#include "widgets/anchoredbuttonbar.h"
#include "widgets/autoresizing.h"
#include "widgets/colorutilities.h"
#include "widgets/drawingadditions.h"

#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>

namespace
{

// encode and decode share these archive keys, so changing one makes decode miss the value in
// archives already written.
const QString ColorKey = QStringLiteral("BWSVColor");
const QString ColorIsEnabledKey = QStringLiteral("BWSVColorIsEnabled");
const QString MinValuesKey = QStringLiteral("BWSVMinValues");
const QString MaxValuesKey = QStringLiteral("BWSVMaxValues");
const QString MinUnitsKey = QStringLiteral("BWSVMinUnits");
const QString MaxUnitsKey = QStringLiteral("BWSVMaxUnits");
const QString CollapsiblePopupSelectionKey = QStringLiteral("BWSVCollapsiblePopupSelection");
const QString DividerCanCollapseKey = QStringLiteral("BWSVDividerCanCollapse");

// The drawing resources every split view shares, made when the first divider is drawn.
struct DividerLook {
    QColor border = QColor::fromRgbF(165 / 255.0f, 165 / 255.0f, 165 / 255.0f);
    QColor gradientStart = QColor::fromRgbF(253 / 255.0f, 253 / 255.0f, 253 / 255.0f);
    QColor gradientEnd = QColor::fromRgbF(222 / 255.0f, 222 / 255.0f, 222 / 255.0f);
    // A 4 x 4 pixel dimple for ratio 1; larger ratios draw the same dimple as a shape.
    QImage dimpleBitmap;

    // The fill comes first because a new QImage holds uninitialised pixels. The four corners then
    // stay transparent, which rounds the dimple.
    DividerLook()
        : dimpleBitmap(4, 4, QImage::Format_ARGB32_Premultiplied)
    {
        dimpleBitmap.fill(Qt::transparent);
        const QColor rim(0, 0, 0, 90);
        const QColor centre(0, 0, 0, 150);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // For example (0,0) is a corner and is skipped, (1,0) gets the lighter rim and
                // (1,1) the darker centre: eight rim pixels around four inner ones.
                const bool corner = (x == 0 || x == 3) && (y == 0 || y == 3);
                const bool inner = x > 0 && x < 3 && y > 0 && y < 3;
                if (!corner)
                    dimpleBitmap.setPixelColor(x, y, inner ? centre : rim);
            }
    }

    // The save and restore keep the antialiasing, pen and brush set here from reaching whatever
    // the caller paints next.
    static void drawVectorDimple(QPainter &painter, const QRectF &square)
    {
        QRadialGradient shade(square.center(), square.width() / 2);
        shade.setColorAt(0, QColor(0, 0, 0, 150));
        shade.setColorAt(1, QColor(0, 0, 0, 70));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawEllipse(square);
        painter.restore();
    }
};

const DividerLook &dividerLook()
{
    // A function-local static is built on the first call, so the image isn't made during program
    // start-up, and later calls get the same object.
    static const DividerLook look;
    return look;
}

// QVariantMap takes string keys, so the subview index is written as text: {0: 120.0} becomes {"0":
// 120.0}. decodedNumbers turns it back.
QVariantMap archivedNumbers(const QMap<int, qreal> &values)
{
    QVariantMap map;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return map;
}

QVariantMap archivedNumbers(const QMap<int, int> &values)
{
    QVariantMap map;
    // The units are widened to 64 bits here; decodedNumbers<int> converts them back.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        map.insert(QString::number(it.key()), qint64(it.value()));
    return map;
}

// Index keys that are not numbers are skipped.
template <typename T> QMap<int, T> decodedNumbers(const QVariant &value)
{
    // A value that can't be read as a map gives an empty map, and so an empty result: no limits
    // rather than an error.
    QMap<int, T> numbers;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        bool ok = false;
        const int index = it.key().toInt(&ok);
        // The key must parse as a whole number ("1" gives 1, "a" is dropped). canConvert compares
        // only the types, not whether the content makes sense.
        if (ok && it.value().canConvert<T>())
            numbers.insert(index, it.value().value<T>());
    }
    return numbers;
}

} // namespace

CollapsibleSplitView::CollapsibleSplitView(QWidget *parent)
    : SplitView(parent)
{
    // The qualified call is needed: this class's own setDelegate would only fill the second
    // delegate, and the base class would not call back here.
    SplitView::setDelegate(this);
}

CollapsibleSplitView::~CollapsibleSplitView()
{
    // The animation is stopped first so that no further step runs while the subviews go away. They
    // are deleted here, not in the base destructor, while virtual calls still reach this class's
    // overrides.
    if (m_animation)
        m_animation->stop();
    deleteSubviewsNow();
}

// Sets only the second delegate; the base class keeps calling this view. Passing the view itself
// stores null, since forwarding a question to itself would recurse without end.
void CollapsibleSplitView::setDelegate(SplitViewDelegate *delegate)
{
    m_secondaryDelegate = delegate == this ? nullptr : delegate;
}

// The delegate to ask about collapsing, limits and layout. An AnchoredButtonBar is left out of
// these, but still gets the divider rectangles and resize notices, which use m_secondaryDelegate
// directly.
SplitViewDelegate *CollapsibleSplitView::forwardingDelegate() const
{
    if (!m_secondaryDelegate || dynamic_cast<AnchoredButtonBar *>(m_secondaryDelegate))
        return nullptr;
    return m_secondaryDelegate;
}

// Reading the colour stores black when none was set, so after this call m_color holds a value,
// which drawDividerInRect tests for.
QColor CollapsibleSplitView::color() const
{
    if (!m_color)
        m_color = QColor(Qt::black);
    return *m_color;
}

// Setting a colour doesn't switch it on: it shows only with setColorIsEnabled(true) and a divider
// thinner than 1.01 points.
void CollapsibleSplitView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void CollapsibleSplitView::setColorIsEnabled(bool enabled)
{
    m_colorIsEnabled = enabled;
    update();
}

// The kept number is in the subview's own unit, points unless one is set, and is converted against
// the current length, so the result can change as the view is resized. No entry means a minimum of
// 0.
qreal CollapsibleSplitView::subviewMinimumSize(int index) const
{
    if (!m_minValues.contains(index))
        return 0;
    return SplitLayout::limitInPoints(float(m_minValues.value(index)),
        m_minUnits.value(index, SplitLayout::Points), float(length()), float(dividerThickness()),
        int(subviews().size()));
}

qreal CollapsibleSplitView::subviewMaximumSize(int index) const
{
    if (!m_maxValues.contains(index))
        return SplitLayout::NoMaximum;
    return SplitLayout::limitInPoints(float(m_maxValues.value(index)),
        m_maxUnits.value(index, SplitLayout::Points), float(length()), float(dividerThickness()),
        int(subviews().size()));
}

// This tells only what is configured. It can be true while collapsibleSubviewIndex is -1, for
// instance before there are subviews, so code that needs an index must check that too.
bool CollapsibleSplitView::hasCollapsibleSubview() const
{
    return m_collapsiblePopupSelection != NoCollapsibleSubview;
}

// With three subviews the answer is 0 or 2. It is worked out on each call, so it follows subviews
// being added or removed.
int CollapsibleSplitView::collapsibleSubviewIndex() const
{
    const int count = int(subviews().size());
    if (count == 0)
        return -1;
    switch (m_collapsiblePopupSelection) {
    case FirstSubviewCollapses:
        return 0;
    case LastSubviewCollapses:
        return count - 1;
    // Also covers an unknown value read from an archive, which then acts as no collapsible
    // subview.
    default:
        return -1;
    }
}

QWidget *CollapsibleSplitView::collapsibleSubview() const
{
    const int index = collapsibleSubviewIndex();
    return index >= 0 ? subviews().at(index) : nullptr;
}

bool CollapsibleSplitView::subviewIsCollapsible(QWidget *view) const
{
    // The null check matters: without it a null view would equal the null returned when nothing is
    // collapsible.
    return view && view == collapsibleSubview();
}

// Either source is enough: the base class's own state, or the flag, which speaks only for the
// collapsible subview. The base call is qualified because isSubviewCollapsed below leads back here
// and would recurse.
bool CollapsibleSplitView::subviewIsCollapsed(QWidget *view) const
{
    return SplitView::isSubviewCollapsed(view)
        || (subviewIsCollapsible(view) && m_collapsibleSubviewCollapsed);
}

bool CollapsibleSplitView::isSubviewCollapsed(QWidget *view) const
{
    return subviewIsCollapsed(view);
}

bool CollapsibleSplitView::collapsibleSubviewIsCollapsed() const
{
    QWidget *view = collapsibleSubview();
    return view && subviewIsCollapsed(view);
}

// Records the state and updates the button, which is checked while the subview is open. It doesn't
// lay anything out; callers do that afterwards.
void CollapsibleSplitView::setCollapsibleSubviewCollapsed(bool collapsed)
{
    m_collapsibleSubviewCollapsed = collapsed;
    if (m_toggleCollapseButton)
        m_toggleCollapseButton->setChecked(!collapsed);
}

bool CollapsibleSplitView::hasCollapsibleDivider() const
{
    // A divider under 1.01 points counts as collapsible without the flag; the extra 0.01 leaves
    // room for rounding in a thickness of 1.
    return hasCollapsibleSubview() && (m_dividerCanCollapse || dividerThickness() < 1.01);
}

int CollapsibleSplitView::collapsibleDividerIndex() const
{
    if (!hasCollapsibleDivider())
        return -1;
    if (m_collapsiblePopupSelection == FirstSubviewCollapses)
        return 0;
    // Divider i lies between subviews i and i + 1, so with three subviews the last one's divider
    // is 1.
    if (m_collapsiblePopupSelection == LastSubviewCollapses)
        return int(subviews().size()) - 2;
    return -1;
}

// The number is read in the unit already kept for that index, points if there is none. Without a
// subview to apply it to, the call does nothing.
void CollapsibleSplitView::setMinSizeForCollapsibleSubview(qreal minimum)
{
    if (hasCollapsibleSubview() && collapsibleSubviewIndex() >= 0)
        m_minValues.insert(collapsibleSubviewIndex(), minimum);
}

void CollapsibleSplitView::removeMinSizeForCollapsibleSubview()
{
    if (hasCollapsibleSubview())
        m_minValues.remove(collapsibleSubviewIndex());
}

// Only the direction of the split counts: width when the dividers are vertical, height otherwise.
bool CollapsibleSplitView::subviewIsResizable(QWidget *view) const
{
    const unsigned mask = Autoresizing::autoresizingMask(view);
    return isVertical() ? (mask & Autoresizing::WidthSizable)
                        : (mask & Autoresizing::HeightSizable);
}

int CollapsibleSplitView::resizableSubviews() const
{
    int count = 0;
    for (QWidget *view : subviews())
        count += subviewIsResizable(view) ? 1 : 0;
    return count;
}

// Seconds; holding Shift slows the animation to eight times its usual length.
double CollapsibleSplitView::animationDuration() const
{
    return bwShiftKeyIsDown() ? 2.0 : 0.25;
}

// A snapshot for the SplitLayout functions, in the order of subviews(), so that an index means the
// same subview on both sides.
QList<SplitLayout::Subview> CollapsibleSplitView::layoutSubviews() const
{
    QList<SplitLayout::Subview> result;
    const QList<QWidget *> views = subviews();
    for (int i = 0; i < views.size(); ++i)
        result.append(
            { float(originOf(views[i])), float(lengthOf(views[i])), subviewIsResizable(views[i]),
                float(subviewMinimumSize(i)), float(subviewMaximumSize(i)) });
    return result;
}

void CollapsibleSplitView::recalculatePreferredProportionsAndSizes()
{
    m_preferred = SplitLayout::recalculate(layoutSubviews());
}

bool CollapsibleSplitView::validatePreferredProportionsAndSizes() const
{
    return SplitLayout::isValid(m_preferred, layoutSubviews());
}

void CollapsibleSplitView::correctCollapsiblePreferredProportionOrSize()
{
    if (!hasCollapsibleSubview())
        return;
    SplitLayout::correctForCollapsible(
        m_preferred, layoutSubviews(), collapsibleSubviewIndex(), collapsibleSubviewIsCollapsed());
}

// The proportions are measured again only when they no longer fit the subviews, so that repeated
// resizing doesn't replace them with rounded results. The correction for the collapsible subview
// runs either way.
void CollapsibleSplitView::validateAndCalculatePreferredProportionsAndSizes()
{
    if (!validatePreferredProportionsAndSizes())
        recalculatePreferredProportionsAndSizes();
    correctCollapsiblePreferredProportionOrSize();
}

void CollapsibleSplitView::clearPreferredProportionsAndSizes()
{
    m_preferred.reset();
}

void CollapsibleSplitView::resizeAndAdjustSubviews()
{
    const QList<QWidget *> views = subviews();
    if (views.isEmpty())
        return;
    validateAndCalculatePreferredProportionsAndSizes();
    if (!m_preferred)
        return;
    const bool collapsed = hasCollapsibleSubview() && collapsibleSubviewIsCollapsed();
    // Three subviews have two dividers, or one when the collapsed subview takes its divider with
    // it. The qMax below keeps a lone collapsed subview from giving -1.
    int dividers = int(views.size()) - ((collapsed && m_dividerCanCollapse) ? 2 : 1);
    SplitLayout::Space space;
    space.length = float(length());
    space.dividerThickness = float(dividerThickness());
    space.visibleDividers = qMax(dividers, 0);
    space.collapsedIndex = collapsed ? collapsibleSubviewIndex() : -1;
    layOutWithSizes(SplitLayout::sizes(*m_preferred, layoutSubviews(), space));
}

// Places the subviews from offset 0, with negative sizes taken as 0. With sizes 0 and 200 and a
// divider of 10, the second subview starts at 10, or at 0 if the first is collapsed and its
// divider collapses too.
void CollapsibleSplitView::layOutWithSizes(const QList<float> &sizes)
{
    const QList<QWidget *> views = subviews();
    qreal offset = 0;
    for (int i = 0; i < views.size() && i < sizes.size(); ++i) {
        setSubviewFrame(views[i], offset, qMax<qreal>(sizes[i], 0));
        offset += qMax<qreal>(sizes[i], 0);
        if (!(m_dividerCanCollapse && subviewIsCollapsed(views[i])))
            offset += dividerThickness();
    }
    update();
}

// The style can change the thickness, which both the layout and hasCollapsibleDivider depend on,
// so the subviews are laid out again.
void CollapsibleSplitView::setDividerStyle(DividerStyle style)
{
    SplitView::setDividerStyle(style);
    adjustSubviews();
}

void CollapsibleSplitView::adjustSubviews()
{
    SplitView::adjustSubviews();
    // Drops the cursor set on this widget, so it shows its parent's again after a layout.
    unsetCursor();
}

void CollapsibleSplitView::toggleCollapse(QAbstractButton *button)
{
    // A second toggle during the animation would take half-way lengths as the starting sizes and
    // remember a wrong uncollapsed size.
    if (!hasCollapsibleSubview() || m_isAnimating)
        return;
    QWidget *collapsible = collapsibleSubview();
    if (!collapsible)
        return;
    const int index = collapsibleSubviewIndex();
    // Kept aside because the minimum is removed for the length of the animation, which passes
    // through sizes below it; the finished handler puts it back.
    const std::optional<qreal> minimum = m_minValues.contains(index)
        ? std::optional<qreal>(m_minValues.value(index))
        : std::nullopt;

    // The first button to toggle is kept as the one whose checked state follows the subview. With
    // no argument it is taken from sender(), which is set only when this runs as a slot.
    if (!m_toggleCollapseButton) {
        if (!button)
            button = qobject_cast<QAbstractButton *>(sender());
        m_toggleCollapseButton = button;
        if (button)
            button->setCheckable(true);
    }

    // The partner gives or takes the space. The loop doesn't stop at the first match, so of
    // several resizable subviews the last one is used.
    QWidget *partner = nullptr;
    for (QWidget *view : subviews())
        if (view != collapsible && subviewIsResizable(view))
            partner = view;
    if (!partner)
        return;

    // The contents aren't resized along with the shrinking or growing subview; the old setting
    // returns when the animation finishes.
    const bool autoresizes = Autoresizing::autoresizesSubviews(collapsible);
    Autoresizing::setAutoresizesSubviews(collapsible, false);
    const qreal divider = hasCollapsibleDivider() ? dividerThickness() : 0;
    // Must be read before the next line, which clears the base class's collapsed state and could
    // change the answer.
    const bool expanding = collapsibleSubviewIsCollapsed();
    setSubviewCollapsed(collapsible, false);

    const qreal startCollapsible = lengthOf(collapsible);
    const qreal startPartner = lengthOf(partner);
    qreal targetCollapsible = 0;
    qreal targetPartner = 0;
    // With a remembered size of 150, a divider of 10 and a partner of 400, expanding aims at 150
    // and 240; collapsing from there aims at 0 and 400. The divider counts as 0 when it can't
    // collapse.
    if (expanding) {
        targetCollapsible = m_uncollapsedSize;
        targetPartner = startPartner - m_uncollapsedSize - divider;
        // Cleared before the first step so that layOutWithSizes leaves room for the divider while
        // the subview grows. When collapsing, the finished handler sets the flag instead.
        setCollapsibleSubviewCollapsed(false);
    } else {
        m_uncollapsedSize = float(startCollapsible);
        targetCollapsible = 0;
        targetPartner = startPartner + m_uncollapsedSize + divider;
    }
    if (minimum)
        m_minValues.remove(index);

    m_isAnimating = true;
    auto *animation = new QVariantAnimation(this);
    m_animation = animation;
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(std::lround(animationDuration() * 1000)));
    // Either subview may be deleted while the animation runs; the QPointer then turns null and the
    // steps do nothing.
    QPointer<QWidget> collapsibleView = collapsible;
    QPointer<QWidget> partnerView = partner;
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &value) {
        if (!collapsibleView || !partnerView)
            return;
        // Sizes are interpolated from the starting lengths, not from the last step, so rounding
        // doesn't add up: from 150 to 0, progress 0.5 gives 75. Other subviews keep their current
        // length.
        const qreal progress = value.toReal();
        const QList<QWidget *> views = subviews();
        QList<float> sizes;
        for (QWidget *view : views) {
            if (view == collapsibleView)
                sizes.append(
                    float(startCollapsible + (targetCollapsible - startCollapsible) * progress));
            else if (view == partnerView)
                sizes.append(float(startPartner + (targetPartner - startPartner) * progress));
            else
                sizes.append(float(lengthOf(view)));
        }
        layOutWithSizes(sizes);
    });
    // What follows the animation, in order.
    connect(animation, &QVariantAnimation::finished, this, [=, this] {
        // The minimum and the collapsed flag must be back in place before resizeAndAdjustSubviews
        // at the end, which reads both to settle the final sizes.
        if (minimum)
            m_minValues.insert(index, *minimum);
        if (!expanding)
            setCollapsibleSubviewCollapsed(true);
        animationEnded();
        if (collapsibleView)
            Autoresizing::setAutoresizesSubviews(collapsibleView, autoresizes);
        resizeAndAdjustSubviews();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CollapsibleSplitView::animationEnded()
{
    m_isAnimating = false;
}

void CollapsibleSplitView::mousePressEvent(QMouseEvent *event)
{
    // Remembers the open size before the base class handles the press, as a drag may close the
    // subview. A length of 0 is skipped so that pressing on a closed one keeps the earlier size.
    if (QWidget *collapsible = collapsibleSubview();
        collapsible && !m_isAnimating && lengthOf(collapsible) > 0)
        m_uncollapsedSize = float(lengthOf(collapsible));
    SplitView::mousePressEvent(event);
}

std::optional<bool> CollapsibleSplitView::splitViewCanCollapseSubview(
    SplitView *splitView, QWidget *view)
{
    // As in the callbacks below, an empty answer from the second delegate means it has no opinion,
    // and the view's own rule applies.
    if (SplitViewDelegate *forward = forwardingDelegate())
        if (const auto answer = forward->splitViewCanCollapseSubview(splitView, view))
            return answer;
    return subviewIsCollapsible(view);
}

std::optional<bool>
CollapsibleSplitView::splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(
    SplitView *splitView, QWidget *view, int index)
{
    if (SplitViewDelegate *forward = forwardingDelegate())
        if (const auto answer
            = forward->splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(
                splitView, view, index))
            return answer;
    const int count = int(subviews().size());
    const int collapsibleIndex = collapsibleSubviewIndex();
    // With three subviews and the last one collapsible (index 2), only divider 1 counts; a double
    // click on divider 0 does nothing here.
    const bool itsDivider = (collapsibleIndex == 0 && index == 0)
        || (collapsibleIndex == count - 1 && index == count - 2);
    if (subviewIsCollapsible(view) && itsDivider) {
        // Collapsed at once; the split view never collapses it by itself.
        m_uncollapsedSize = float(lengthOf(view));
        setCollapsibleSubviewCollapsed(true);
        resizeAndAdjustSubviews();
        update();
    }
    return false;
}

std::optional<bool> CollapsibleSplitView::splitViewShouldHideDividerAtIndex(
    SplitView *splitView, int index)
{
    if (SplitViewDelegate *forward = forwardingDelegate())
        if (const auto answer = forward->splitViewShouldHideDividerAtIndex(splitView, index))
            return answer;
    if (!hasCollapsibleDivider() || index != collapsibleDividerIndex())
        return false;
    // Answering yes also sets the flag, so from now on layouts leave out this divider's thickness
    // while the subview is collapsed. encode saves it as well.
    m_dividerCanCollapse = true;
    return true;
}

std::optional<qreal> CollapsibleSplitView::splitViewConstrainMinCoordinate(
    SplitView *splitView, qreal proposed, int index)
{
    if (SplitViewDelegate *forward = forwardingDelegate())
        if (const auto answer
            = forward->splitViewConstrainMinCoordinate(splitView, proposed, index))
            return answer;
    const QList<SplitLayout::Subview> views = layoutSubviews();
    if (index < 0 || index >= views.size())
        return proposed;
    // The limits of both neighbours matter, since moving the divider grows one and shrinks the
    // other; the pointer is null when no subview follows.
    const SplitLayout::Subview *after = index + 1 < views.size() ? &views[index + 1] : nullptr;
    return SplitLayout::constrainMinCoordinate(
        float(proposed), views[index], after, float(dividerThickness()));
}

std::optional<qreal> CollapsibleSplitView::splitViewConstrainMaxCoordinate(
    SplitView *splitView, qreal proposed, int index)
{
    if (SplitViewDelegate *forward = forwardingDelegate())
        if (const auto answer
            = forward->splitViewConstrainMaxCoordinate(splitView, proposed, index))
            return answer;
    const QList<SplitLayout::Subview> views = layoutSubviews();
    if (index < 0 || index >= views.size())
        return proposed;
    const SplitLayout::Subview *after = index + 1 < views.size() ? &views[index + 1] : nullptr;
    return SplitLayout::constrainMaxCoordinate(
        float(proposed), views[index], after, float(dividerThickness()));
}

std::optional<qreal> CollapsibleSplitView::splitViewConstrainSplitPosition(
    SplitView *splitView, qreal proposed, int index)
{
    // A drag forgets the kept proportions: the next layout records what the drag left.
    clearPreferredProportionsAndSizes();
    // The proportions are already cleared at this point, so a position chosen by the second
    // delegate is also picked up by the next layout.
    if (SplitViewDelegate *forward = forwardingDelegate())
        if (const auto answer
            = forward->splitViewConstrainSplitPosition(splitView, proposed, index))
            return answer;
    return proposed;
}

bool CollapsibleSplitView::splitViewResizeSubviewsWithOldSize(
    SplitView *splitView, const QSizeF &oldSize)
{
    // The second delegate may do the layout itself. If it declines for another split view, that
    // one lays itself out; otherwise this view does. True is returned in each case, as the layout
    // has been done.
    if (SplitViewDelegate *forward = forwardingDelegate()) {
        if (forward->splitViewResizeSubviewsWithOldSize(splitView, oldSize))
            return true;
        if (splitView && splitView != this) {
            splitView->adjustSubviews();
            return true;
        }
    }
    resizeAndAdjustSubviews();
    return true;
}

std::optional<QRectF> CollapsibleSplitView::splitViewAdditionalEffectiveRectOfDividerAtIndex(
    SplitView *splitView, int index)
{
    // Asks m_secondaryDelegate rather than forwardingDelegate, so that an AnchoredButtonBar can
    // add its own area for dragging the divider. An empty rectangle adds nothing.
    if (m_secondaryDelegate)
        if (const auto answer
            = m_secondaryDelegate->splitViewAdditionalEffectiveRectOfDividerAtIndex(
                splitView, index))
            return answer;
    return QRectF();
}

std::optional<QRectF> CollapsibleSplitView::splitViewEffectiveRectForDrawnRect(
    SplitView *splitView, const QRectF &effective, const QRectF &drawn, int index)
{
    if (m_secondaryDelegate)
        if (const auto answer = m_secondaryDelegate->splitViewEffectiveRectForDrawnRect(
                splitView, effective, drawn, index))
            return answer;
    return effective;
}

void CollapsibleSplitView::splitViewWillResizeSubviews(SplitView *splitView)
{
    if (m_secondaryDelegate)
        m_secondaryDelegate->splitViewWillResizeSubviews(splitView);
}

// Brings the flag in line with the real length after a resize: a flagged subview longer than 0 has
// been opened, an unflagged one under 0.1 has been closed. The flag changes before the layout
// because the layout reads it.
void CollapsibleSplitView::splitViewDidResizeSubviews(SplitView *splitView)
{
    if (QWidget *collapsible = collapsibleSubview()) {
        const qreal collapsibleLength = lengthOf(collapsible);
        if (m_collapsibleSubviewCollapsed && collapsibleLength > 0) {
            setCollapsibleSubviewCollapsed(false);
            resizeAndAdjustSubviews();
        } else if (!m_collapsibleSubviewCollapsed && collapsibleLength < 0.1) {
            setCollapsibleSubviewCollapsed(true);
            resizeAndAdjustSubviews();
        } else if (collapsibleSubviewIsCollapsed()) {
            resizeAndAdjustSubviews();
        }
    }
    update();
    if (m_secondaryDelegate)
        m_secondaryDelegate->splitViewDidResizeSubviews(splitView);
}

// Shortens a divider that would run past the bottom of the window. At y 0 and height 300, in a
// view 150 below the top of a 400-high window, with no clip space, the height becomes 400 - 150 =
// 250.
QRectF CollapsibleSplitView::clippedDividerRect(const QRectF &rect) const
{
    const QWidget *top = window();
    if (!top || top == this)
        return rect;
    const qreal offset = mapTo(top, QPoint()).y();
    const qreal limit = top->height();
    QRectF clipped = rect;
    if (rect.y() + offset + rect.height() > limit)
        clipped.setHeight(limit - (rect.y() + offset) - dividerClipSpace());
    return clipped;
}

void CollapsibleSplitView::drawDividerInRect(QPainter &painter, const QRectF &rect)
{
    const QRectF clipped = clippedDividerRect(rect);
    // The custom colour applies to thin dividers only; thicker ones get the gradient and dimple
    // whatever the colour settings.
    if (dividerThickness() < 1.01) {
        if (m_colorIsEnabled && m_color)
            painter.fillRect(clipped, *m_color);
        else
            SplitView::drawDividerInRect(painter, clipped);
        return;
    }
    drawGradientDivider(painter, clipped);
}

void CollapsibleSplitView::drawGradientDivider(QPainter &painter, const QRectF &rect)
{
    const DividerLook &look = dividerLook();
    const qreal ratio = bwDeviceRatio(painter);
    const qreal pixel = 1 / ratio;
    // Rounds to whole device pixels so the edges stay sharp: at ratio 2, 10.3 becomes 21 / 2 =
    // 10.5.
    auto onGrid = [ratio](qreal value) { return std::round(value * ratio) / ratio; };
    const QRectF grid(QPointF(onGrid(rect.left()), onGrid(rect.top())),
        QPointF(onGrid(rect.right()), onGrid(rect.bottom())));

    if (isVertical()) {
        // The gradient runs across the thickness and starts one device pixel in, leaving that
        // pixel to the border. The border lines are drawn after the fill so that it doesn't cover
        // them.
        const QRectF fill = grid.adjusted(pixel, 0, 0, 0);
        QLinearGradient gradient(fill.topLeft(), fill.topRight());
        gradient.setColorAt(0, look.gradientStart);
        gradient.setColorAt(1, look.gradientEnd);
        painter.fillRect(fill, gradient);
        bwDrawPixelThickLineAtPosition(painter, look.border, 0, 0, grid, false, false);
        bwDrawPixelThickLineAtPosition(painter, look.border, 0, 0, grid, false, true);
    } else {
        const QRectF fill = grid.adjusted(0, pixel, 0, 0);
        QLinearGradient gradient(fill.topLeft(), fill.bottomLeft());
        gradient.setColorAt(0, look.gradientStart);
        gradient.setColorAt(1, look.gradientEnd);
        painter.fillRect(fill, gradient);
        bwDrawPixelThickLineAtPosition(painter, look.border, 0, 0, grid, true, false);
        bwDrawPixelThickLineAtPosition(painter, look.border, 0, 0, grid, true, true);
    }

    // The dimple: a 4-point square in the middle, on whole points of the window.
    const QPointF windowOffset = mapTo(window(), QPoint());
    // The rounding is done in window coordinates, since the view itself may sit at any offset, and
    // the offset is taken off again below. A grid width of 10 puts the square 3 from the left
    // edge.
    qreal x = grid.x() + std::roundf(float(grid.width() * 0.5 - 2.0)) + windowOffset.x();
    qreal y = grid.y() + std::roundf(float(grid.height() * 0.5 - 2.0)) + windowOffset.y();
    x = std::floor(x);
    // A value just short of a whole point, such as 7.995, is taken as 8 instead of dropping to 7;
    // 7.5 still goes down to 7.
    y = (y - std::floor(y) >= 0.99) ? std::ceil(y) : std::floor(y);
    const QRectF square(x - windowOffset.x(), y - windowOffset.y(), 4, 4);
    if (ratio == 1.0)
        painter.drawImage(square, look.dimpleBitmap);
    else
        DividerLook::drawVectorDimple(painter, square);
}

// Writes the settings only: the collapsed flag, the remembered size and the kept proportions are
// not included. With no colour set, color() makes this write black.
void CollapsibleSplitView::encode(vx::KeyedArchiver &archiver) const
{
    archiver.encodeObject(QVariant::fromValue(RQColor::fromQColor(color())), ColorKey);
    archiver.encodeBool(m_colorIsEnabled, ColorIsEnabledKey);
    archiver.encodeObject(archivedNumbers(m_minValues), MinValuesKey);
    archiver.encodeObject(archivedNumbers(m_maxValues), MaxValuesKey);
    archiver.encodeObject(archivedNumbers(m_minUnits), MinUnitsKey);
    archiver.encodeObject(archivedNumbers(m_maxUnits), MaxUnitsKey);
    archiver.encodeInt32(m_collapsiblePopupSelection, CollapsiblePopupSelectionKey);
    archiver.encodeBool(m_dividerCanCollapse, DividerCanCollapseKey);
}

void CollapsibleSplitView::decode(vx::KeyedUnarchiver &unarchiver)
{
    const QVariant color = unarchiver.decodeObject(ColorKey);
    // An absent colour or one of another type leaves the current colour alone, whereas the limit
    // maps below are replaced, by empty ones if nothing can be read.
    if (color.metaType() == QMetaType::fromType<vx::Color>())
        m_color = RQColor::toQColor(color.value<vx::Color>());
    m_colorIsEnabled = unarchiver.decodeBool(ColorIsEnabledKey);
    m_minValues = decodedNumbers<qreal>(unarchiver.decodeObject(MinValuesKey));
    m_maxValues = decodedNumbers<qreal>(unarchiver.decodeObject(MaxValuesKey));
    m_minUnits = decodedNumbers<int>(unarchiver.decodeObject(MinUnitsKey));
    m_maxUnits = decodedNumbers<int>(unarchiver.decodeObject(MaxUnitsKey));
    m_collapsiblePopupSelection = unarchiver.decodeInt32(CollapsiblePopupSelectionKey);
    m_dividerCanCollapse = unarchiver.decodeBool(DividerCanCollapseKey);
    // Asks only for a repaint; the decoded limits reach the subviews at the next layout.
    update();
}
