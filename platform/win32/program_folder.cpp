#include "platform/program_folder.h"

#include <windows.h>

#include <vector>

#include "common/utf16.h"

namespace tembrel::platform {

std::string programPath() {
    // GetModuleFileNameW fills the buffer and says nothing else when the path is longer:
    // grow until it fits.
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return common::toUtf8(std::wstring(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string programFolder() {
    const std::string path = programPath();
    const auto cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace tembrel::platform
