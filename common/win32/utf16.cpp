/*
 * Converts between UTF-8 and UTF-16 by calling Windows twice, first for the length and then to
 * fill a string of that size. Malformed text is refused going to UTF-16 but replaced coming back.
 */
#include "common/utf16.h"

#include <windows.h>

namespace tembrel::common {

std::optional<std::wstring> toWide(const std::string& utf8) {
    // The Windows call fails on a size of zero, so empty text is answered before it.
    if (utf8.empty()) {
        return std::wstring();
    }
    // An explicit size keeps the terminator out of the count and lets a NUL inside reach the check
    // below.
    const int size = static_cast<int>(utf8.size());
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    // A NUL inside would silently cut the name short at the call.
    if (wide.find(L'\0') != std::wstring::npos) {
        return std::nullopt;
    }
    return wide;
}

std::string toUtf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace tembrel::common
