/*
 * Counts the cores in the calling thread's affinity mask, or reports 1 when the query fails.
 */
#include "common/cores.h"

#include <sched.h>

#include <algorithm>

namespace tembrel::common {

int availableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) {
        return 1;
    }
    return std::max(1, CPU_COUNT(&cores));
}

}  // namespace tembrel::common
