#pragma once

namespace tembrel::platform {

// The processor cores this process may run on (its affinity, which a container, a cpuset or
// `taskset` may narrow to fewer than the machine has), at least 1.
int availableCores();

}  // namespace tembrel::platform
