#include "platform/directory_search.h"

#include <windows.h>

#include <algorithm>

#include "common/utf16.h"

namespace tembrel::platform {

namespace {

// The search's attribute mask: read-only, hidden, system, volume label, folder, archive.
// An entry is left out when it has one of hidden, system, volume label or folder that the
// mask lacks; with all of them in it, as here, nothing is left out.
constexpr DWORD kAttributeMask = 63;
constexpr DWORD kExcludable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              0x8 /* volume label */ | FILE_ATTRIBUTE_DIRECTORY;

bool admitted(DWORD attributes) {
    return (attributes & kExcludable & ~kAttributeMask) == 0;
}

}  // namespace

std::vector<std::string> searchDirectory(const std::string& pattern) {
    std::vector<std::string> names;
    const auto wide = common::toWide(pattern);
    if (!wide || wide->empty()) {
        return names;
    }
    WIN32_FIND_DATAW found{};
    // The system matches the mask, without regard to case, against the names of that folder.
    const HANDLE search = ::FindFirstFileW(wide->c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        if (admitted(found.dwFileAttributes)) {
            names.push_back(common::toUtf8(name));
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // The same order as on every other system and every run: UTF-8 bytes.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tembrel::platform
