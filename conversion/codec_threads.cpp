/*
 * Divides threads among entries, rounded down, at least one.
 */
#include "conversion/codec_threads.h"

#include <algorithm>

namespace tembrel {

int codecThreadShare(int threads, int entriesFromHere) {
    // Keeps clamp's bounds ordered.
    threads = std::max(1, threads);
    return std::max(1, threads / std::clamp(entriesFromHere, 1, threads));
}

}  // namespace tembrel
