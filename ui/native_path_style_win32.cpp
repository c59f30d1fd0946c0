#include <windows.h>

#include "ui/native_path_style.h"

namespace tembrel {

// Paths are ANSI text: in a double-byte code page a trail byte may look like a backslash.
PathStyle nativePathStyle() {
    return PathStyle::windows([](unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; });
}

}  // namespace tembrel
