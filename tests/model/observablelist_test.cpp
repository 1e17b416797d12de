/*
 * Checks how an observable list edits its items and announces the edits. A subclass records the
 * key passed to the change hook, so the tests can compare both the resulting order and the number
 * of announcements. Refused edits must leave the items alone and announce nothing.
 */
#include "model/observablelist.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{

// A plain array of numbers that counts how often its change hook runs.
class CountingArray : public ObservableList<int>
{
public:
    explicit CountingArray(int n)
    {
        QList<int> values(n);
        std::iota(values.begin(), values.end(), 0);
        addObjectsFromArray(values);
        // Filling the list goes through the same hook, so its announcement is dropped before the
        // test starts counting.
        announced.clear();
    }
    void notifyObjectChanged(const QString &key) override
    {
        announced.append(key);
        // Passing the call on lets the base class emit objectChanged, which one test compares with
        // this record.
        ObservableList<int>::notifyObjectChanged(key);
    }
    QStringList announced;
};

} // namespace

TEST(ObservableList, MoveKeepsMovedRowsTogetherInTheirOrder)
{
    struct Case {
        int count;
        RQIndexSet rows;
        qsizetype drop;
        QList<int> want;
    };
    // The drop position counts rows before the move. With rows 1 and 7 dropped at 5, one moved row
    // lay before 5, so the pair lands at 5 - 1 = 4 among the remaining rows, right after 4.
    const Case cases[] = {
        { 10, { 1, 7 }, 5, { 0, 2, 3, 4, 1, 7, 5, 6, 8, 9 } },
        { 5, { 2 }, 2, { 0, 1, 2, 3, 4 } },
        { 5, { 2 }, 3, { 0, 1, 2, 3, 4 } },
        { 5, { 0, 1 }, 5, { 2, 3, 4, 0, 1 } },
        { 10, { 8, 9 }, 0, { 8, 9, 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 6, { 0, 2, 5 }, 3, { 1, 0, 2, 5, 3, 4 } },
        { 6, { 3, 4 }, 1, { 0, 3, 4, 1, 2, 5 } },
        { 4, {}, 2, { 0, 1, 2, 3 } },
    };
    for (const Case &c : cases) {
        CountingArray array(c.count);
        array.moveObjectsFromIndexes(c.rows, c.drop);
        EXPECT_EQ(array.items(), c.want) << "drop " << c.drop;
        // Moves that change nothing, even of an empty set, are announced once too.
        EXPECT_EQ(array.announced, QStringList { RQItemsKey }) << "drop " << c.drop;
    }
}

TEST(ObservableList, EveryMutationIsAnnouncedOnceUnderRqItems)
{
    CountingArray array(4);
    QStringList signalled;
    QObject::connect(
        &array, &Observable::objectChanged, [&](const QString &key) { signalled.append(key); });

    // The items go 0 1 2 3, 0 9 1 2 3, 7 0 9 8 1 2 3; adding and removing 5 cancels out; then 0 9
    // 8 1 2 3, 9 8 1 2 3, 9 6 2 3 and 4 6 2 3.
    array.insertObject(9, 1);
    array.insertObjects({ 7, 8 }, { 0, 3 });
    array.addObject(5);
    array.removeObject(5);
    array.removeObjectAtIndex(0);
    array.removeObjectsAtIndexes({ 0 });
    array.replaceObjectsInRange({ 1, 2 }, { 6 });
    array.replaceObjectAtIndex(0, 4);
    EXPECT_EQ(array.items(), (QList<int> { 4, 6, 2, 3 }));
    array.removeAllObjects();

    EXPECT_EQ(array.announced.size(), 9);
    EXPECT_EQ(array.announced.count(RQItemsKey), 9);
    EXPECT_EQ(signalled, array.announced);
}

TEST(ObservableList, InsertAtIndexesPlacesEachObjectAtItsIndex)
{
    CountingArray array(3); // 0 1 2
    // Indexes refer to the finished list: 10 goes in at 1, giving 0 10 1 2, and 11 then at 3.
    array.insertObjects({ 10, 11 }, { 1, 3 });
    EXPECT_EQ(array.items(), (QList<int> { 0, 10, 1, 11, 2 }));
}

TEST(ObservableList, IndexFaultsRaiseAndChangeNothing)
{
    CountingArray array(3);
    EXPECT_THROW(array.objectAtIndex(3), vx::Exception);
    EXPECT_THROW(array.removeObjectAtIndex(-1), vx::Exception);
    EXPECT_THROW(array.insertObject(1, 4), vx::Exception);
    // Index 1 is valid, yet it must stay: one bad index refuses the whole set.
    EXPECT_THROW(array.removeObjectsAtIndexes({ 1, 3 }), vx::Exception);
    EXPECT_THROW(array.moveObjectsFromIndexes({ 0 }, 4), vx::Exception);
    EXPECT_THROW(array.replaceObjectsInRange({ 2, 2 }, {}), vx::Exception);
    try {
        array.objectAtIndex(7);
    } catch (const vx::Exception &e) {
        EXPECT_EQ(e.name(), QString(vx::RangeException));
        EXPECT_TRUE(e.reason().contains("index 7 beyond bounds [0 .. 2]"))
            << e.reason().toStdString();
    }
    EXPECT_EQ(array.items(), (QList<int> { 0, 1, 2 }));
    EXPECT_TRUE(array.announced.isEmpty());
}
