#include "platform/ticks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tembrel::platform {
namespace {

// Only a lower bound: the counter must move by at least the time slept, in milliseconds.
TEST(TickCount, CountsMilliseconds) {
    const std::uint32_t start = tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint32_t elapsed = tickCount() - start;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 60000u);
}

}  // namespace
}  // namespace tembrel::platform
