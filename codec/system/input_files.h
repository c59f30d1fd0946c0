#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The operating system's side of reading the input, in small calls, so that each platform
// brings its own file (codec/system/posix/input_files.cpp); reads go through system_calls.h. Calls
// that fail return -1 or false and leave the reason in errno.
namespace tembrel::os {

// Opens an existing file for reading without waiting for anything: a FIFO without a writer,
// or a device that would block, returns at once so that it can be refused.
int openForReading(const std::string& path);

// Which file an open file or a path is: the same pair, the same file, whatever the names.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a path names, links followed; false when nothing is there.
bool identifyPath(const std::string& path, FileIdentity& identity);

// What an open input is; size and identity only for a regular file.
struct InputStat {
    enum class Kind { Regular, Folder, Other };
    Kind kind = Kind::Other;
    int64_t size = 0;
    FileIdentity identity;
};
bool describeInput(int fd, InputStat& stat);

void closeInput(int fd);

}  // namespace tembrel::os
