#pragma once

#include <string>

namespace tembrel::platform {

// Folder of the running executable, ending with the path separator.
std::string programFolder();

// Full path of the running executable.
std::string programPath();

}  // namespace tembrel::platform
