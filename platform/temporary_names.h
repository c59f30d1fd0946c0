#pragma once

#include <string>

namespace tembrel::platform {

// The hidden temporaries the window makes in an output folder are named
// ".tembrel-PID-N-RANDOM.BOOT.HOST.part": the process, a counter and a random part, then the
// host's boot and the host, so that a later process can tell when their owner is gone.
std::string ownedTemporaryName(unsigned counter, unsigned random);

// True for a name of exactly that pattern whose owner is surely gone: made on this host by
// another process, in an earlier boot or by a process that no longer exists. False for every
// other name, a user's file above all.
bool isStaleTemporaryName(const std::string& name);

}  // namespace tembrel::platform
