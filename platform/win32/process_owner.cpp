#include "platform/process_owner.h"

#include <windows.h>

#include "platform/win32/utf16.h"

namespace tembrel::platform {

std::string hostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &length)) {
        return {};
    }
    return win32::toUtf8(std::wstring(name, length));
}

std::string bootId() {
    // Nothing names the current boot; whether the process is gone decides alone.
    return {};
}

std::int64_t processId() {
    return static_cast<std::int64_t>(::GetCurrentProcessId());
}

bool processGone(std::int64_t id) {
    if (id <= 0 || id > 0xFFFFFFFF) {
        return false;
    }
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        // No such process; one we may not look at exists.
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

}  // namespace tembrel::platform
