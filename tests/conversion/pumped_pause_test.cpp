#include "conversion/pumped_pause.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace tembrel {
namespace {

using testing::FakePlatform;

TEST(PumpedPause, DispatchesAtLeastOnceEvenWithoutTime) {
    FakePlatform platform;
    pumpedPause(platform, 0);
    EXPECT_EQ(platform.dispatches, 1);
    EXPECT_EQ(platform.waits, 0);
}

TEST(PumpedPause, WaitsBetweenDispatchesAcrossTheWrapOfTheCounter) {
    FakePlatform platform;
    platform.now = 0xFFFFFF00u;  // 256 ms before the counter wraps
    pumpedPause(platform, 1000);
    EXPECT_EQ(platform.now, 1000u - 256u);
    // It waited out the whole remainder at once instead of polling the clock.
    EXPECT_EQ(platform.waits, 1);
    EXPECT_EQ(platform.dispatches, 2);
}

TEST(PumpedPause, EventsWakeItAndAHandlerThatWaitsLengthensIt) {
    FakePlatform platform;
    std::vector<std::uint32_t> ranAt;
    platform.at(300, [&] { ranAt.push_back(platform.elapsed()); });
    platform.at(700, [&] {
        ranAt.push_back(platform.elapsed());
        platform.now += 5000;  // a dialog the user takes five seconds to close
    });
    pumpedPause(platform, 1000);
    EXPECT_EQ(ranAt, (std::vector<std::uint32_t>{300, 700}));
    EXPECT_EQ(platform.elapsed(), 5700u);
}

}  // namespace
}  // namespace tembrel
