#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The operating system's side of writing the output, in small calls, so that each platform
// brings its own file (codec/system/posix/output_files.cpp). Calls that fail return -1 or false and
// leave the reason in errno.
namespace tembrel::os {

// The path syntax of the system: the folder a path's last name stands in (its root kept whole,
// "." for a bare name), a name joined onto a folder, and whether a link's text is absolute.
std::string folderOf(const std::string& path);
std::string inFolder(const std::string& folder, const std::string& name);
bool isAbsolute(const std::string& path);
// The longest path, in bytes of UTF-8, that the system's calls take.
std::size_t maxPathBytes();
// Whether an errno of a failed write means that no space is left.
bool meansDiskFull(int error);

// What stands at a path; a final symbolic link is not followed.
struct Entry {
    enum class Kind { Missing, Regular, Folder, Link, Device, Socket };
    Kind kind = Kind::Missing;
    unsigned mode = 0;  // permission bits, set-id and sticky bits included
    unsigned owner = 0;
    unsigned group = 0;
};
// False, with errno, when the path cannot be looked at (a missing one is Kind::Missing).
bool inspect(const std::string& path, Entry& entry);
// The same with every link followed by the system itself; false when it leads nowhere.
bool inspectFollowing(const std::string& path, Entry& entry);
// The text of a symbolic link; false when it cannot be read.
bool readLink(const std::string& path, std::string& target);
// Whether this user may write into the existing file.
bool mayWrite(const std::string& path);

// A new file in the folder that has no name and so vanishes however the process ends.
// errno EOPNOTSUPP (or EISDIR, EINVAL) where the file system has no such files.
int createUnnamed(const std::string& folder);
// A new file of this name, which must not exist yet.
int createNamed(const std::string& path);
// Gives the unnamed file a name.
bool nameUnnamed(int fd, const std::string& path);
// Opens an existing device or FIFO for writing, without truncating it.
int openExisting(const std::string& path);

// The mode a new file gets from the process's umask.
void giveDefaultMode(int fd);
// Owner and group first, as far as this process may set them, then the permission bits; the
// set-id bits only when both owner and group could be kept.
void giveOwnerAndMode(int fd, const Entry& like);
// After giveOwnerAndMode: the access control list and the user's extended attributes of the
// file at the path, where the system keeps them apart from the mode (Windows keeps them in the
// replace itself). Where the list cannot be given, the group keeps no more access than the
// list gave it.
void giveAttributesOf(const std::string& path, int fd);

bool syncFile(int fd);
// Makes a rename in the folder durable; failures are only a lost hint.
void syncFolder(const std::string& folder);
bool renameOver(const std::string& from, const std::string& to);
void closeFile(int fd);
bool removeFile(const std::string& path);
std::vector<std::string> namesIn(const std::string& folder);

// Calls the handler on the signals that ask the process to end (interrupt, terminate, hang-up,
// quit); the handler may only use async-signal-safe calls such as these two.
void catchEndSignals(void (*handler)(int));
void removeFileInHandler(const char* path);
// Ends the process by the signal's default action, as if it had not been caught.
void endBySignal(int signo);

// Lets a write beyond the file size limit fail with EFBIG instead of killing the process.
void ignoreFileSizeSignal();
// Lets a write into a pipe whose reader is gone fail with EPIPE instead of killing the process.
void ignoreBrokenPipeSignal();
// True when the process has a limit on the size of the files it writes.
bool fileSizeLimited();

}  // namespace tembrel::os
