#pragma once

#include <string>

namespace tembrel::platform {

// True when the path names an existing file system entry that is not a folder.
bool fileExists(const std::string& path);

// False only when no directory entry of that name exists at all: a folder, a link (even one
// whose target is gone) or an entry that cannot be looked at counts as taken.
bool nameTaken(const std::string& path);

// Removes the file; false when it could not.
bool deleteFile(const std::string& path);

// True when both paths exist and name the same file (device and inode).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace tembrel::platform
