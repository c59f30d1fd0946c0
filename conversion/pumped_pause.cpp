#include "conversion/pumped_pause.h"

namespace tembrel {

void pumpedPause(BatchPlatform& platform, std::uint32_t lengthMs) {
    const std::uint32_t start = platform.tickCount();
    for (;;) {
        platform.processMessages();
        // Unsigned difference: the counter's wrap-around does no harm.
        const std::uint32_t elapsed = platform.tickCount() - start;
        if (elapsed >= lengthMs) {
            return;
        }
        platform.waitForEvent(lengthMs - elapsed);
    }
}

}  // namespace tembrel
