#include "codec/failure.h"

#include <cerrno>
#include <cstring>

#include "codec/output_files.h"

namespace tembrel {

std::string readReason(int error) {
    return std::string("read error: ") + std::strerror(error);
}

std::string writeReason(int error) {
    if (os::meansDiskFull(error)) {
        return "disk full";
    }
    if (error == EFBIG) {
        // A limit such as `ulimit -f` is the process's, not the file system's.
        return os::fileSizeLimited() ? "the file is too large for this system's limit"
                                     : "the file is too large for the output's file system";
    }
    return std::string("write error: ") + std::strerror(error);
}

}  // namespace tembrel
