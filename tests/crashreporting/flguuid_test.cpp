/*
 * Fixes the clock, the process id and the sequence counter so that a generated identifier can be
 * compared digit by digit. All three are static state, so the fixture sets them up before each of
 * its tests. The last test runs without the fixture and follows one installation identifier
 * through creation, storage and a simulated restart.
 */
#include "crashreporting/flghost.h"
#include "crashreporting/flguuid.h"

#include "platform/core/userdefaults.h"

#include <gtest/gtest.h>

namespace
{

class FLGUUIDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FLGUUID::resetSequenceForTesting();
        FLGUUID::setClockForTesting([] { return FLGUUID::Clock { 0x5f5e1000, 0x2a7 }; });
        FLGUUID::setProcessIdForTesting([] { return 0x12345678u; });
    }
    void TearDown() override
    {
        FLGUUID::setClockForTesting({});
        FLGUUID::setProcessIdForTesting({});
    }
};

TEST_F(FLGUUIDTest, LayoutAndText)
{
    // Eight bytes go in but only the first six are used, so 07 and 08 do not show up. Of the
    // process id 0x12345678 the low 16 bits remain, 5678.
    const auto first = FLGUUID::generateWithSegmentData(QByteArray::fromHex("a1b2c3d4e5f60708"));
    ASSERT_TRUE(first);
    // seconds | milliseconds | sequence | low pid bits | 6 segment bytes
    EXPECT_EQ(first->data().toHex(), "5f5e100002a700015678a1b2c3d4e5f6");
    EXPECT_EQ(first->stringValue(), "5F5E100002A7-0001-5678-A1B2C3D4E5F6");

    // Same millisecond: only the sequence number tells them apart.
    const auto second = FLGUUID::generateWithSegmentData(QByteArray::fromHex("a1b2c3d4e5f6"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->stringValue(), "5F5E100002A7-0002-5678-A1B2C3D4E5F6");
}

TEST_F(FLGUUIDTest, RefusesShortSegmentsAndEarlyClocks)
{
    EXPECT_FALSE(FLGUUID::generateWithSegmentData(QByteArray(5, 'x')));
    FLGUUID::setClockForTesting([] { return FLGUUID::Clock { 0, 5 }; });
    EXPECT_FALSE(FLGUUID::generateWithSegmentData(QByteArray(6, 'x')));
}

TEST_F(FLGUUIDTest, SequenceWrapsAt65536)
{
    // After the reset in SetUp these calls use up the numbers 1 to 65535. The field has 16 bits,
    // so the next one is 0.
    for (int i = 0; i < 65535; ++i)
        FLGUUID::generateWithSegmentData(QByteArray(6, 'x'));
    EXPECT_EQ(
        FLGUUID::generateWithSegmentData(QByteArray(6, 'x'))->data().mid(6, 2).toHex(), "0000");
    EXPECT_EQ(
        FLGUUID::generateWithSegmentData(QByteArray(6, 'x'))->data().mid(6, 2).toHex(), "0001");
}

TEST(FLGHostInstallation, IdentifierIsCreatedOnce)
{
    vx::UserDefaults::standard().removeObject(QStringLiteral("com.faultledger.iuuid"));
    // The stored value and the state held in memory both have to go, or an identifier from an
    // earlier call could come back.
    FLGHostResetInstallationStateForTesting();

    const QString first = FLGHostInstallationUUID();
    EXPECT_EQ(first.size(), 36);
    EXPECT_TRUE(FLGHostShouldGenerateInstallEvent());
    EXPECT_EQ(FLGHostInstallationUUID(), first);

    // The next run reads it back and owes no install event.
    FLGHostResetInstallationStateForTesting();
    // A second object over the same domain checks that the identifier was stored under this key.
    vx::UserDefaults other(vx::UserDefaults::standard().domain());
    other.synchronize();
    EXPECT_EQ(other.stringForKey(QStringLiteral("com.faultledger.iuuid")), first);
    EXPECT_EQ(FLGHostInstallationUUID(), first);
    EXPECT_FALSE(FLGHostShouldGenerateInstallEvent());
}

} // namespace
