#include "platform/ticks.h"

#include <time.h>

namespace tembrel::platform {

std::uint32_t tickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // A 32-bit millisecond counter that wraps after about 49.7 days; the pause takes unsigned
    // differences, so a wrap inside a pause does no harm.
    return static_cast<std::uint32_t>(ms);
}

}  // namespace tembrel::platform
