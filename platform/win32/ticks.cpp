#include "platform/ticks.h"

#include <windows.h>

namespace tembrel::platform {

std::uint32_t tickCount() {
    // The 32-bit counter the pause was written for; it wraps after 49.7 days.
    return ::GetTickCount();
}

}  // namespace tembrel::platform
