/*
 * Checks that pulling a unit's sensor from its socket makes only that unit read as an open
 * fixture, that repeated or unknown pulls and inserts are refused, and that reinserting brings
 * back the unit's baseline and stuck channels exactly.
 */
#include "headsim/sensor_socket.h"

#include <gtest/gtest.h>

namespace {

TEST(SensorSockets, AnEmptySocketReadsLikeAnOpenFixtureAndThePanelComesBackAsItWas) {
    auto head = headsim::SimHead::MakeFactory();
    head->SetStuckChannel(1, 4, 3000);
    const headsim::SimUnit before = head->Unit(1);
    headsim::SensorSockets sockets(head);
    ASSERT_TRUE(sockets.Pull(1));
    EXPECT_TRUE(sockets.Empty(1));
    EXPECT_FALSE(sockets.Pull(1));  // already out
    const headsim::SimUnit out = head->Unit(1);
    // Channel 0's baseline while out is the baseline from before divided by the open-fixture
    // divisor.
    EXPECT_EQ(out.baseline[0], before.baseline[0] / headsim::SensorSockets::kOpenFixtureDivisor);
    EXPECT_TRUE(out.stuckChannels.empty());  // the fault was the panel's
    EXPECT_EQ(head->Unit(0).baseline, headsim::SimHead::MakeFactory()->Unit(0).baseline);
    ASSERT_TRUE(sockets.Insert(1));
    EXPECT_FALSE(sockets.Insert(1));
    EXPECT_FALSE(sockets.Empty(1));
    EXPECT_EQ(head->Unit(1).baseline, before.baseline);
    EXPECT_EQ(head->Unit(1).stuckChannels, before.stuckChannels);
    EXPECT_FALSE(sockets.Pull(99));
}

}  // namespace
