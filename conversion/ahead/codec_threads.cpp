/*
 * Splits free threads evenly among remaining entries.
 */
#include "conversion/ahead/codec_threads.h"

#include <algorithm>

namespace tembrel {

int codecThreadShare(int threads, int entriesFromHere) {
    threads = std::max(1, threads);
    const int entries = std::clamp(entriesFromHere, 1, threads);
    // 8 threads over 3 entries give 3.
    return (threads + entries - 1) / entries;
}

}  // namespace tembrel
