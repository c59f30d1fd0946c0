#pragma once

#include <windows.h>

namespace tembrel::os {

// The codec's messages are made from errno values; Windows errors become the nearest one.
void setErrnoFrom(DWORD error);
void setErrnoFromLastError();

}  // namespace tembrel::os
