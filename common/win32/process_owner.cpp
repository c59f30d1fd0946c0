#include "common/process_owner.h"

#include <windows.h>

#include <cstdint>

#include "common/utf16.h"

namespace tembrel::common {

std::string hostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &length)) {
        return {};
    }
    return toUtf8(std::wstring(name, length));
}

std::string bootId() {
    // Nothing names the boot itself: its time does, as the clock less the time since it, in
    // whole minutes so that the few milliseconds between the two readings do not show. The
    // stale test takes ids a few minutes apart as one boot (temporary_names.cpp).
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::uint64_t clock =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr std::uint64_t kUnitsPerMillisecond = 10000;  // FILETIME counts 100 ns
    constexpr std::uint64_t kUnitsPerMinute = 60 * 1000 * kUnitsPerMillisecond;
    const std::uint64_t sinceBoot = ::GetTickCount64() * kUnitsPerMillisecond;
    if (sinceBoot > clock) {
        return {};
    }
    return std::to_string((clock - sinceBoot) / kUnitsPerMinute);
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

}  // namespace tembrel::common
