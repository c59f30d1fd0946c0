#include "codec/system/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tembrel::os {

int openForReading(const std::string& path) {
    // O_NONBLOCK: opening a FIFO for reading otherwise waits for a writer, for ever. It has no
    // effect on reading a regular file, the only kind that is read afterwards.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

bool describeInput(int fd, InputStat& stat) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        stat.kind = InputStat::Kind::Regular;
        stat.size = st.st_size;
        stat.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    } else if (S_ISDIR(st.st_mode)) {
        stat.kind = InputStat::Kind::Folder;
    } else {
        stat.kind = InputStat::Kind::Other;
    }
    return true;
}

bool identifyPath(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

void closeInput(int fd) {
    ::close(fd);
}

}  // namespace tembrel::os
