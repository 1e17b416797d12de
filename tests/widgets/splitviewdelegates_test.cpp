/*
 * Checks two split view delegates, one that shares out a change of width by priority and one that
 * takes limits from a property list, against real split views with panes of known widths. The
 * resize tests call the delegate directly through a helper; the drag tests install it on the view
 * and ask the view where a divider may go. Layout resources are property lists in a temporary
 * folder named by an environment variable, so they must be written before a delegate loads them by
 * name.
 */
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "widgets/splitlayout.h"
#include "widgets/splitviewdelegates.h"

#include "widgettesting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Not shown: the split view leaves the layout to the delegate under test.
struct Panes : widgettesting::SplitPanes<SplitView> {
    explicit Panes(const QList<int> &widths)
        : SplitPanes(widths, 80)
    {
    }

    // What the split view's own resize would ask.
    void resizeBy(PrioritySplitViewDelegate &delegate, int change)
    {
        // Read before the resize, since the view knows just its new size afterwards and the
        // delegate is handed the old one.
        const QSize old = view.size();
        view.resize(old.width() + change, old.height());
        delegate.splitViewResizeSubviewsWithOldSize(&view, QSizeF(old));
    }
};

// Points the bundle's resources at a folder of the test's own for as long as it lives.
struct Resources {
    QTemporaryDir folder;
    // Taken as a member initialiser, so it holds the old value before the constructor body
    // overwrites the variable.
    QByteArray previous = qgetenv("VERMILOX_RESOURCES");

    Resources() { qputenv("VERMILOX_RESOURCES", QFile::encodeName(folder.path())); }
    ~Resources() { qputenv("VERMILOX_RESOURCES", previous); }

    void write(const QString &name, const QVariant &value)
    {
        // ASSERT_TRUE returns from this function alone: a failed write fails the test but does not
        // stop it.
        ASSERT_TRUE(vx::PropertyList::writeFile(folder.filePath(name + ".plist"), value));
    }
};

// Three panes with minimums of 100 and priorities 0, 1, 2.
void setThreePriorities(PrioritySplitViewDelegate &delegate)
{
    for (int i = 0; i < 3; ++i)
        delegate.setMinimumLengthAndPriority(100, i, i);
}

TEST(PrioritySplitViewDelegate, LowPrioritiesGiveAndTakeFirst)
{
    Panes panes({ 150, 200, 200 });
    PrioritySplitViewDelegate delegate;
    setThreePriorities(delegate);
    vx::LogCapture capture;
    // Pane 0 gives 50 down to its minimum and pane 1 the other 30. With 1-point dividers the
    // origins are 101 and 101 + 170 + 1 = 272.
    panes.resizeBy(delegate, -80);
    EXPECT_EQ(panes.widths(), (QList<int> { 100, 170, 200 }));
    EXPECT_EQ(panes.origins(), (QList<int> { 0, 101, 272 }));
    // The whole gain goes to pane 0; pane 1 does not get back the 30 it gave.
    panes.resizeBy(delegate, 30);
    EXPECT_EQ(panes.widths(), (QList<int> { 130, 170, 200 }));
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(PrioritySplitViewDelegate, FailuresAreLoggedOnceAndTheLayoutStillHappens)
{
    Panes panes({ 150, 200, 200 });
    PrioritySplitViewDelegate delegate;
    setThreePriorities(delegate);
    vx::LogCapture capture;
    // The view is 552 wide and shrinks to 252, but three minimums and two dividers need 302, the
    // figure in the message. The panes stop at their minimums and overhang the view.
    panes.resizeBy(delegate, -300);
    EXPECT_EQ(panes.widths(), (QList<int> { 100, 100, 100 }));
    EXPECT_EQ(panes.origins(), (QList<int> { 0, 101, 202 }));
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().contains(
        QStringLiteral("resized smaller than minimum width of %1").arg(302.0, 0, 'f', 6)))
        << capture.lines().first().toStdString();
    panes.resizeBy(delegate, -10);
    EXPECT_EQ(capture.lines().size(), 1);

    // Two subviews on one priority: only the later is resized, and the list is reported short.
    PrioritySplitViewDelegate shared;
    // The arguments are minimum, priority and subview index. Index 1 takes priority 0 over from
    // index 0, so pane 1 gets all 20 points.
    shared.setMinimumLengthAndPriority(10, 0, 0);
    shared.setMinimumLengthAndPriority(10, 0, 1);
    shared.setMinimumLengthAndPriority(10, 1, 2);
    Panes other({ 50, 50, 50 });
    capture.clear();
    other.resizeBy(shared, 20);
    EXPECT_EQ(other.widths(), (QList<int> { 50, 70, 50 }));
    EXPECT_EQ(other.origins(), (QList<int> { 0, 51, 122 }));
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().contains(
        "Number of valid views in priority list is less than the subview count"));
}

TEST(PrioritySplitViewDelegate, DragsStopAtTheMinimums)
{
    Panes panes({ 150, 200 });
    PrioritySplitViewDelegate delegate;
    delegate.setMinimumLength(100, 0);
    delegate.setMinimumLength(120, 1);
    panes.view.setDelegate(&delegate);
    // The view is 351 wide. 10 is raised to the first minimum, and 340 is lowered to 351 - 120 - 1
    // = 230.
    EXPECT_EQ(panes.view.constrainedDividerPosition(0, 10), 100);
    EXPECT_EQ(panes.view.constrainedDividerPosition(0, 340), 230);
}

TEST(PrioritySplitViewDelegate, ReadsItsLayoutResource)
{
    Resources resources;
    // An entry's place in the array is its subview index, so the second entry, with priority 0,
    // gives the pair { 0, 1 }.
    resources.write("PanesLayout",
        QVariantList { QVariantMap { { "min", 80.0 }, { "priority", qint64(1) } },
            QVariantMap { { "min", 40.0 }, { "priority", qint64(0) }, { "max", 90.0 } } });
    PrioritySplitViewDelegate delegate;
    delegate.setWithNamedResource("PanesLayout");
    EXPECT_EQ(delegate.lengthsByViewIndex(), (QMap<int, qreal> { { 0, 80.0 }, { 1, 40.0 } }));
    EXPECT_EQ(delegate.viewIndicesByPriority(), (QMap<int, int> { { 0, 1 }, { 1, 0 } }));
    // A missing or malformed resource changes nothing.
    resources.write("NotAnArray", QVariantMap { { "min", 1.0 } });
    PrioritySplitViewDelegate untouched;
    untouched.setWithNamedResource("NotAnArray");
    untouched.setWithNamedResource("Missing");
    EXPECT_TRUE(untouched.lengthsByViewIndex().isEmpty());
}

TEST(SubviewLimitsDelegate, ConstrainsDragsByItsLimits)
{
    Resources resources;
    resources.write("EditorLayout",
        QVariantList { QVariantMap { { "min", 60.0 } }, QVariantMap { { "max", 120.0 } } });
    SubviewLimitsDelegate delegate;
    delegate.setSplitViewOptionsWithNamedResource("EditorLayout");
    EXPECT_EQ(delegate.subviewMinimumSize(0), 60);
    EXPECT_EQ(delegate.subviewMaximumSize(0), SplitLayout::NoMaximum);
    EXPECT_EQ(delegate.subviewMaximumSize(1), 120);
    // Index 5 lies past the two entries and is answered with 0.
    EXPECT_EQ(delegate.floatValueForKey("max", 5), 0);
    EXPECT_FALSE(delegate.numberValueForKey(QString(), 0).isValid());

    Panes panes({ 100, 100 });
    panes.view.setDelegate(&delegate);
    // The first pane keeps 60; the second grows to 120 at most: 201 - 120 - 1.
    EXPECT_EQ(panes.view.constrainedDividerPosition(0, 10), 80);
    // This leaves the second pane 10 points, which is allowed because its entry has no minimum.
    EXPECT_EQ(panes.view.constrainedDividerPosition(0, 190), 190);
    EXPECT_FALSE(*delegate.splitViewCanCollapseSubview(&panes.view, panes.panes[0]));
}

} // namespace
