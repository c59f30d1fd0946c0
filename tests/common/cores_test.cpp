#include "common/cores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/platform/system.h"

namespace tembrel::common {
namespace {

// The window sizes its codec threads by these cores: narrowed to one core, it must count one,
// whatever the machine has.
TEST(AvailableCores, CountsTheCoresThisProcessMayRunOnNotTheMachines) {
    const int all = availableCores();
    EXPECT_GE(all, 1);
    EXPECT_LE(static_cast<unsigned>(all), std::max(1u, std::thread::hardware_concurrency()));
    {
        const testing::OneCore one;
        ASSERT_TRUE(one.ok()) << "the system refused to narrow the process to one core";
        EXPECT_EQ(availableCores(), 1);
    }
    EXPECT_EQ(availableCores(), all);
}

}  // namespace
}  // namespace tembrel::common
