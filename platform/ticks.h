#pragma once

#include <cstdint>

namespace tembrel::platform {

// Milliseconds of a monotonic clock, wrapping at 2^32.
std::uint32_t tickCount();

}  // namespace tembrel::platform
