#pragma once

#include <cstdint>
#include <string>

namespace tembrel::common {

// What names the owner of a file a process leaves in a folder, so that a later process on the
// same host can tell whether the owner is gone.
std::string hostName();
// The current boot of the host, the same for every process of one boot; empty where the system
// names none. Linux: the kernel's boot id. Windows: the boot's time in minutes (the clock less
// the time since the boot), which a change of the clock may move by a little.
std::string bootId();
std::int64_t processId();
// True only when no process of that id exists now; false when unsure.
bool processGone(std::int64_t id);

}  // namespace tembrel::common
