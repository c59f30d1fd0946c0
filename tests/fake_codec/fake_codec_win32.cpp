/*
 * Gives the fake codec the same services through the wide-character Windows API. Names and paths
 * come in as UTF-8 and pass through wide() on their way to a system call; text the system returns
 * goes back through utf8(). File contents and appended text are bytes and are not converted. The
 * handle check in openDescriptors depends on environment() to learn which handle to look at.
 */
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fake_codec_os.h"

namespace fake_codec {

namespace {

// Converts in two calls: the first has no output buffer and only returns the length in UTF-16
// units, the second fills a string of that size. The input length is passed explicitly, so no
// terminating null is counted. Empty input gives length 0 and so an empty string.
std::wstring wide(const std::string& utf8) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
    return text;
}

// The same two steps the other way. Here the length is in bytes, which can be up to three for one
// UTF-16 unit.
std::string utf8(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n,
                          nullptr, nullptr);
    return bytes;
}

}  // namespace

std::vector<std::string> arguments(int, char**) {
    // main's argv went through the ANSI code page; the real codec splits the Unicode command
    // line, and so does its stand-in.
    int count = 0;
    LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> result;
    // Element 0 is the program name, which callers do not want.
    for (int i = 1; i < count; ++i) {
        result.push_back(utf8(list[i]));
    }
    ::LocalFree(list);
    return result;
}

std::string environment(const char* name) {
    const std::wstring key = wide(name);
    // Without a buffer the call returns the size including the terminating null, and 0 for an
    // unset variable. The value "abc" gives 4 here.
    const DWORD size = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(key.c_str(), value.data(), size);
    // The second call returns the length without the null, 3 for "abc", so this cuts the null off.
    value.resize(length);
    return utf8(value);
}

void appendToFile(const std::string& path, const std::string& text) {
    // Append access without general write access makes the system put each write at the file's
    // end. Sharing for writing lets several codec processes hold the same file open at once.
    const HANDLE file =
        ::CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        ::CloseHandle(file);
    }
}

// libstdc++ opens a wide name through _wfopen.
bool readFile(const std::string& path, std::string& content) {
    std::ifstream in(wide(path).c_str(), std::ios::binary);
    if (!in) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(wide(path).c_str(), std::ios::binary | std::ios::trunc);
    return out && out << content && out.flush();
}

bool replaceFile(const std::string& from, const std::string& to) {
    // Replaces an existing target; without the flag that allows copying, a move to another volume
    // fails.
    return ::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void removeFile(const std::string& path) {
    ::DeleteFileW(wide(path).c_str());
}

std::string baseName(const std::string& path) {
    // The colon counts as a separator too, so "C:a.wav" gives "a.wav".
    const auto cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    // * and ? only: what the tests' rules use.
    if (pattern.empty()) {
        return name.empty();
    }
    if (pattern[0] == '*') {
        // Lets the star take 0, 1, 2 and more bytes and tries the remaining pattern on what is
        // left. For "*.mp3" and "a.mp3", skip 0 fails on 'a' against '.', and skip 1 matches. The
        // <= allows the star to take the whole name.
        for (std::size_t skip = 0; skip <= name.size(); ++skip) {
            if (wildcardMatch(pattern.substr(1), name.substr(skip))) {
                return true;
            }
        }
        return false;
    }
    // Works byte by byte, so ? takes one byte, not a whole character beyond ASCII.
    return !name.empty() && (pattern[0] == '?' || pattern[0] == name[0]) &&
           wildcardMatch(pattern.substr(1), name.substr(1));
}

int processId() {
    return static_cast<int>(::GetCurrentProcessId());
}

void sleepMilliseconds(int ms) {
    ::Sleep(static_cast<DWORD>(ms));
}

std::string currentFolder() {
    // This size includes the terminating null; the second call returns the length without it, and
    // the resize drops it.
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(size, L'\0');
    folder.resize(::GetCurrentDirectoryW(size, folder.data()));
    return utf8(folder);
}

std::string openDescriptors() {
    // Windows has no descriptor table to list. A test makes one handle inheritable and names
    // its number in FAKE_CODEC_HANDLE: what can be read through that number here is written
    // out, which is the file's content only if the handle was inherited.
    const std::string number = environment("FAKE_CODEC_HANDLE");
    std::string seen = "handle " + number + ":";
    // An inherited handle has the same value in the child as in the parent, so a decimal number is
    // enough to pass it on.
    const auto handle = reinterpret_cast<HANDLE>(std::strtoull(number.c_str(), nullptr, 10));
    char buffer[256];
    DWORD got = 0;
    // A number that is no valid handle here fails the file type check, so nothing is read through
    // it. At most 256 bytes are taken.
    if (!number.empty() && ::GetFileType(handle) == FILE_TYPE_DISK &&
        ::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
        seen.append(buffer, got);
    }
    return seen + "\n";
}

void crash() {
    std::abort();
}

void kill() {
    ::TerminateProcess(::GetCurrentProcess(), 0xC000013A);
    // Keeps the noreturn promise, as TerminateProcess is declared to return.
    std::_Exit(1);
}

}  // namespace fake_codec
