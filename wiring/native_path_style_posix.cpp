/*
 * Gives the conversion core POSIX path rules on this platform.
 */
#include "wiring/native_path_style.h"

namespace tembrel {

PathStyle nativePathStyle() {
    return PathStyle::posix();
}

}  // namespace tembrel
