#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The operating system's side of reading the input, in small calls, so that each platform
// brings its own file (codec/posix/input_files.cpp); reads go through system_calls.h. Calls that
// fail return -1 or false and leave the reason in errno.
namespace tembrel::os {

// Opens an existing file for reading without waiting for anything: a FIFO without a writer,
// or a device that would block, returns at once so that it can be refused.
int openForReading(const std::string& path);

// What an open input is; size only for a regular file.
struct InputStat {
    enum class Kind { Regular, Folder, Other };
    Kind kind = Kind::Other;
    int64_t size = 0;
};
bool describeInput(int fd, InputStat& stat);

void closeInput(int fd);

}  // namespace tembrel::os
