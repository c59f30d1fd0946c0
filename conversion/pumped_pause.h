#pragma once

#include <cstdint>

#include "conversion/batch_run.h"

namespace tembrel {

// Dispatches window events for `lengthMs` milliseconds of the tick counter, at least once.
// Between dispatches it waits for the next event or the end of the pause instead of polling.
// A handler that waits for the user lengthens the pause until it returns.
void pumpedPause(BatchPlatform& platform, std::uint32_t lengthMs);

}  // namespace tembrel
