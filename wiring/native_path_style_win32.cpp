#include "wiring/native_path_style.h"

namespace tembrel {

// Paths are UTF-8 inside and reach Windows through its Unicode calls (platform/win32/): no
// byte of a character of more than one byte is a backslash, so no lead byte needs knowing.
PathStyle nativePathStyle() {
    return PathStyle::windows();
}

}  // namespace tembrel
