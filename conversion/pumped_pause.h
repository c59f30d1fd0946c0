#pragma once

#include <cstdint>
#include <functional>

#include "conversion/ports.h"

namespace tembrel {

// Dispatches window events for `lengthMs` milliseconds of the tick counter, at least once.
// Between dispatches it waits for the next event or the end of the pause instead of polling.
// A handler that waits for the user lengthens the pause until it returns.
//
// afterDispatch runs after each dispatch; while it is set, no single wait is longer than
// sliceMs, so that it runs at least that often (the pause's length stays the same).
void pumpedPause(BatchPlatform& platform, std::uint32_t lengthMs,
                 const std::function<void()>& afterDispatch = {}, std::uint32_t sliceMs = 0);

}  // namespace tembrel
