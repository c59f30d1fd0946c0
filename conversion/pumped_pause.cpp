/*
 * Alternates dispatching and waiting until the tick counter has advanced by the pause's length.
 */
#include "conversion/pumped_pause.h"

namespace tembrel {

void pumpedPause(BatchPlatform& platform, std::uint32_t lengthMs,
                 const std::function<void()>& afterDispatch, std::uint32_t sliceMs) {
    const std::uint32_t start = platform.tickCount();
    for (;;) {
        platform.processMessages();
        if (afterDispatch) {
            afterDispatch();
        }
        // Unsigned difference: the counter's wrap-around does no harm.
        const std::uint32_t elapsed = platform.tickCount() - start;
        // Tested before the subtraction below, which would wrap to a huge wait once a handler had
        // overrun the pause.
        if (elapsed >= lengthMs) {
            return;
        }
        std::uint32_t wait = lengthMs - elapsed;
        // A sliceMs of 0 leaves the wait uncapped.
        if (afterDispatch && sliceMs > 0 && wait > sliceMs) {
            wait = sliceMs;
        }
        platform.waitForEvent(wait);
    }
}

}  // namespace tembrel
