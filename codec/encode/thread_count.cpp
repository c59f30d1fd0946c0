#include "codec/encode/thread_count.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tembrel {

int chooseThreads(int fromCommandLine, const char* fromEnvironment, int cores) {
    constexpr int kMaxThreads = 1024;
    if (fromCommandLine > 0) {
        return std::min(fromCommandLine, kMaxThreads);
    }
    if (fromEnvironment != nullptr) {
        const char* end = fromEnvironment + std::strlen(fromEnvironment);
        int value = 0;
        auto [rest, error] = std::from_chars(fromEnvironment, end, value);
        // The window's share, counted from the cores the window may run on: no more than this
        // process may run on, where more threads would only take turns on the same cores.
        if (error == std::errc() && rest == end && value > 0) {
            return std::min({value, kMaxThreads, std::max(cores, 1)});
        }
    }
    return std::clamp(cores, 1, kMaxThreads);
}

}  // namespace tembrel
