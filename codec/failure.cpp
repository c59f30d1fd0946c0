#include "codec/failure.h"

#include <cerrno>
#include <cstring>

namespace tembrel {

std::string readReason(int error) {
    return std::string("read error: ") + std::strerror(error);
}

std::string writeReason(int error) {
    if (error == ENOSPC || error == EDQUOT) {
        return "disk full";
    }
    if (error == EFBIG) {
        return "file too large for the output's file system";
    }
    return std::string("write error: ") + std::strerror(error);
}

}  // namespace tembrel
