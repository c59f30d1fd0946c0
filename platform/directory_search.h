#pragma once

#include <string>
#include <vector>

namespace tembrel::platform {

// Names (not paths) of the entries of one folder that match a wildcard pattern given as
// folder, separator, mask ("/music/*.mp3"). The mask matches without regard to case; hidden
// entries and matching sub-folders are included, "." and ".." never; names come in byte
// order. An unreadable or missing folder gives an empty list.
std::vector<std::string> searchDirectory(const std::string& pattern);

}  // namespace tembrel::platform
