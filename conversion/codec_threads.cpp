#include "conversion/codec_threads.h"

#include <algorithm>

namespace tembrel {

int codecThreadShare(int cores, int entriesLeft) {
    cores = std::max(1, cores);
    return std::max(1, cores / std::clamp(entriesLeft, 1, cores));
}

}  // namespace tembrel
