#include "crashreporting/flgqueue.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>

namespace
{

TEST(FLGDispatchQueue, WaitsLongerThanOneTimerHoldsDoNotFireEarly)
{
    // Retry and pause lengths come from the server; in milliseconds they pass what one timer
    // holds (2^31 - 1). Cut to 32 bits, these would run at once, after 5 ms, or never.
    const qint64 cases[]
        = { qint64(1) << 31, (qint64(1) << 32) + 5, qint64(40) * 24 * 3600 * 1000 };
    for (const qint64 delay : cases) {
        SCOPED_TRACE(delay);
        FLGDispatchQueue queue(QStringLiteral("test.long-wait"));
        std::atomic<bool> ranEarly = false;
        QSemaphore marker;
        queue.after(delay, [&] { ranEarly = true; });
        queue.after(300, [&] { marker.release(); });
        ASSERT_TRUE(marker.tryAcquire(1, 60000));
        EXPECT_FALSE(ranEarly);
    }
}

TEST(FLGDispatchQueue, ShortAndZeroWaitsRunInOrderOfTheirEnd)
{
    FLGDispatchQueue queue(QStringLiteral("test.short-wait"));
    QList<int> order;
    QSemaphore done;
    queue.after(200, [&] {
        order << 2;
        done.release();
    });
    queue.after(0, [&] { order << 1; });
    queue.after(-5, [&] { order << 0; }); // a wait already over runs at once
    ASSERT_TRUE(done.tryAcquire(1, 60000));
    queue.sync([] {});
    EXPECT_EQ(order, (QList<int> { 1, 0, 2 }));
}

} // namespace
