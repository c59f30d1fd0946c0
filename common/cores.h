#pragma once

namespace tembrel::common {

// The processor cores this process may run on (its affinity, which a container, a cpuset or
// `taskset` may narrow to fewer than the machine has), at least 1. The window sizes the codec's
// share by it and the codec bounds that share by it, so both must count the same way.
int availableCores();

}  // namespace tembrel::common
