/*
 * Counts the cores this process may run on.
 */
#include "common/cores.h"

#include <windows.h>

namespace tembrel::common {

int availableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
        return 1;
    }
    int count = 0;
    // Clears the lowest set bit per step: binary 1011, 1010, 1000, 0 counts 3.
    for (; process != 0; process &= process - 1) {
        ++count;
    }
    return count;
}

}  // namespace tembrel::common
