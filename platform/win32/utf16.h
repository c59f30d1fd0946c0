#pragma once

#include <optional>
#include <string>

namespace tembrel::platform::win32 {

// The core keeps UTF-8; the Unicode (W) calls of Windows take UTF-16. Text that is not valid
// UTF-8 names nothing on Windows, so it converts to nullopt rather than to a near miss.
std::optional<std::wstring> toWide(const std::string& utf8);

// Names from Windows back to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string toUtf8(const std::wstring& wide);

}  // namespace tembrel::platform::win32
