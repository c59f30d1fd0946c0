#pragma once

#include <cstdint>
#include <optional>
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

// What a file is at a moment: its identity, size, modification time and change time (links
// followed). The change time moves with every write and no user can set it back, as anyone
// may the modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
};
std::optional<FileStamp> fileStamp(const std::string& path);

// The first bytes of a file, as many as it has up to `bytes`; empty when it cannot be read.
std::string readHead(const std::string& path, std::size_t bytes);

// Creates a new empty file in the folder (which ends with the separator) under a hidden name
// that names its owner (common/temporary_names.h), only where no entry of that name exists;
// its path, or nullopt.
std::optional<std::string> createTemporaryFile(const std::string& folder);

// Removes from the folder (which ends with the separator) the temporaries of that pattern whose
// owner is gone, and nothing else.
void removeStaleTemporaries(const std::string& folder);

// Gives the file the current time as its modification time.
bool touchFile(const std::string& path);

// Gives `from` the name `to`, unless an entry already stands at `to`.
bool renameNoReplace(const std::string& from, const std::string& to);

// Bytes this user may still write on the folder's file system.
std::optional<std::uint64_t> freeSpace(const std::string& folder);

}  // namespace tembrel::platform
