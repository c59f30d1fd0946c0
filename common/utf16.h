#pragma once

#include <optional>
#include <string>

// Windows only (common/win32/utf16.cpp).
namespace tembrel::common {

// Both programs keep UTF-8 inside; the Unicode (W) calls of Windows take UTF-16. Text that is
// not valid UTF-8, or holds a NUL, names no file on Windows: it gives nullopt, not a near miss.
std::optional<std::wstring> toWide(const std::string& utf8);

// Names and arguments from Windows back to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string toUtf8(const std::wstring& wide);

}  // namespace tembrel::common
