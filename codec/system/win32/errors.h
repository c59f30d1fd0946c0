#pragma once

#include <windows.h>

namespace tembrel::os {

// The codec's messages are made from errno values; Windows errors become the nearest one.
void setErrnoFrom(DWORD error);
void setErrnoFromLastError();

// A C runtime descriptor (mode: _O_RDONLY, _O_RDWR, ...; always binary) that owns a handle
// CreateFileW gave: on failure -1 with errno set, the handle closed either way.
int descriptorFor(HANDLE file, int mode);

}  // namespace tembrel::os
