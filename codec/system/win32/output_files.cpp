#include "codec/system/output_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "codec/system/win32/errors.h"
#include "common/utf16.h"

namespace tembrel::os {

using common::toUtf8;
using common::toWide;

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The wide form of a path, or errno ENOENT for text that names nothing on Windows.
bool wide(const std::string& path, std::wstring& out) {
    const auto converted = toWide(path);
    if (!converted || converted->empty()) {
        errno = ENOENT;
        return false;
    }
    out = *converted;
    return true;
}

// A C runtime descriptor over a file opened with every sharing mode, so that the temporary
// can be removed by name while it is open (Ctrl+C arrives on another thread) and the window
// can look at it meanwhile.
int openShared(const std::string& path, DWORD access, DWORD disposition, DWORD flags, int mode) {
    std::wstring name;
    if (!wide(path, name)) {
        return -1;
    }
    const HANDLE file =
        ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, disposition, flags, nullptr);
    return descriptorFor(file, mode);
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The path made absolute against the current folder and drive, in place.
bool fullPath(std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        setErrnoFromLastError();
        return false;
    }
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        setErrnoFromLastError();
        return false;
    }
    full.resize(length);
    path = std::move(full);
    return true;
}

}  // namespace

std::string folderOf(const std::string& path) {
    // The root of "C:\x", "\x" or "C:x" stays the root: "C:" alone is the drive's current folder.
    std::size_t rootLength = 0;
    if (path.size() >= 2 && path[1] == ':') {
        rootLength = path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
    } else if (!path.empty() && isSeparator(path[0])) {
        rootLength = 1;
    }
    std::size_t cut = path.size();
    while (cut > rootLength && !isSeparator(path[cut - 1])) {
        --cut;
    }
    if (cut <= rootLength) {
        return rootLength > 0 ? path.substr(0, rootLength) : std::string(".");
    }
    return path.substr(0, cut - 1);
}

std::string inFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (isSeparator(folder.back()) || folder.back() == ':')) {
        return folder + name;
    }
    return folder + "\\" + name;
}

bool isAbsolute(const std::string& path) {
    return (!path.empty() && isSeparator(path[0])) ||
           (path.size() >= 3 && path[1] == ':' && isSeparator(path[2]));
}

std::size_t maxPathBytes() {
    // MAX_PATH UTF-16 units, each at most three bytes of UTF-8 (a pair of them four); a longer
    // path fails at the call itself.
    return 3 * MAX_PATH;
}

bool meansDiskFull(int error) {
    return error == ENOSPC;
}

bool inspectFollowing(const std::string&, Entry&) {
    // No path leads to a pipe through links here: what inspect() finds is all there is.
    return false;
}

bool inspect(const std::string& path, Entry& entry) {
    entry = Entry{};
    std::wstring name;
    if (!wide(path, name)) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing file in an existing folder is nothing standing there; a missing folder is
        // the error that the output's folder does not exist.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        setErrnoFromLastError();
        return false;
    }
    // Links and junctions are followed by every call used here, so they count as what they
    // point at; a replaced file keeps its attributes and security through ReplaceFileW.
    entry.kind =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Entry::Kind::Folder : Entry::Kind::Regular;
    entry.mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return true;
}

bool readLink(const std::string&, std::string&) {
    return false;
}

bool mayWrite(const std::string& path) {
    std::wstring name;
    if (!wide(path, name)) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        errno = EACCES;
        return false;
    }
    return true;
}

int createUnnamed(const std::string&) {
    // No file without a name on Windows: the named temporary is used.
    errno = EOPNOTSUPP;
    return -1;
}

int createNamed(const std::string& path) {
    // Hidden, as the window's temporaries are: a half-written file is nothing to open.
    return openShared(path, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW,
                      FILE_ATTRIBUTE_HIDDEN, _O_RDWR);
}

bool nameUnnamed(int, const std::string&) {
    errno = EOPNOTSUPP;
    return false;
}

int openExisting(const std::string& path) {
    return openShared(path, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _O_WRONLY);
}

void giveDefaultMode(int) {
    // A new file gets the folder's inherited security, as any file made there.
}

void giveAttributesOf(const std::string&, int) {}

void giveOwnerAndMode(int, const Entry&) {
    // ReplaceFileW carries the replaced file's attributes and security over at commit.
}

bool syncFile(int fd) {
    if (!::FlushFileBuffers(handleOf(fd))) {
        setErrnoFromLastError();
        return false;
    }
    return true;
}

void syncFolder(const std::string&) {
    // MOVEFILE_WRITE_THROUGH and ReplaceFileW return only once the rename is done.
}

bool renameOver(const std::string& from, const std::string& to) {
    std::wstring source;
    std::wstring target;
    // Full paths: Wine's ReplaceFileW fails on a name relative to the current folder or root.
    if (!wide(from, source) || !wide(to, target) || !fullPath(source) || !fullPath(target)) {
        return false;
    }
    // An existing file is replaced in place, keeping its attributes, security and streams, as
    // a replaced file keeps its mode bits elsewhere.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return false;
    }
    // The temporary is hidden; what takes the output's name is as visible as the file it
    // replaces, or visible when there was none.
    const DWORD own = ::GetFileAttributesW(source.c_str());
    const bool hide = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
    if (own == INVALID_FILE_ATTRIBUTES ||
        (((own & FILE_ATTRIBUTE_HIDDEN) != 0) != hide &&
         !::SetFileAttributesW(
             source.c_str(), hide ? own | FILE_ATTRIBUTE_HIDDEN : own & ~FILE_ATTRIBUTE_HIDDEN))) {
        setErrnoFromLastError();
        return false;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                           nullptr, nullptr)) {
            return true;
        }
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
            setErrnoFromLastError();
            return false;
        }
    }
    if (!::MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        setErrnoFromLastError();
        return false;
    }
    return true;
}

void closeFile(int fd) {
    ::_close(fd);
}

bool removeFile(const std::string& path) {
    std::wstring name;
    if (!wide(path, name)) {
        return false;
    }
    if (!::DeleteFileW(name.c_str())) {
        setErrnoFromLastError();
        return false;
    }
    return true;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::wstring pattern;
    if (!wide(inFolder(folder, "*"), pattern)) {
        return names;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(toUtf8(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

namespace {

void (*g_endHandler)(int) = nullptr;

// Ctrl+C, Ctrl+Break, a closed console, logoff and shutdown, each on a thread of its own.
BOOL WINAPI onConsoleEvent(DWORD event) {
    g_endHandler(static_cast<int>(event));
    return TRUE;
}

}  // namespace

void catchEndSignals(void (*handler)(int)) {
    g_endHandler = handler;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void removeFileInHandler(const char* path) {
    // Not a signal handler on Windows: an ordinary thread may convert the name.
    removeFile(path);
}

void endBySignal(int) {
    // The exit code that a console program ended by Ctrl+C has.
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void ignoreFileSizeSignal() {}

void ignoreBrokenPipeSignal() {
    // Windows has no such signal: a write to a pipe without a reader fails by itself.
}

bool fileSizeLimited() {
    return false;
}

}  // namespace tembrel::os
