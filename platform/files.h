#pragma once

#include <string>

namespace tembrel::platform {

// True when the path names an existing file system entry that is not a folder.
bool fileExists(const std::string& path);

// Removes the file; false when it could not.
bool deleteFile(const std::string& path);

// True when both paths exist and name the same file (device and inode).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace tembrel::platform
