#pragma once

#include <cstdint>
#include <string>

namespace tembrel::platform {

// What names the owner of a file this process leaves in a folder, so that a later process on
// the same host can tell whether the owner is gone.
std::string hostName();
// The current boot of the host; empty where the system names none.
std::string bootId();
std::int64_t processId();
// True only when no process of that id exists now; false when unsure.
bool processGone(std::int64_t id);

}  // namespace tembrel::platform
