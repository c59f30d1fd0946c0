/*
 * Builds the two platform path spellings; the positional initialisers must follow the order of
 * PathStyle's members.
 */
#include "conversion/path_style.h"

#include <utility>

namespace tembrel {

PathStyle PathStyle::posix() {
    return PathStyle{'/', false, "codec", {}};
}

PathStyle PathStyle::windows(std::function<bool(unsigned char)> isLeadByte) {
    return PathStyle{'\\', true, "codec.exe", std::move(isLeadByte)};
}

}  // namespace tembrel
