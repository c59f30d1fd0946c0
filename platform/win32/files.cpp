#include "platform/files.h"

#include <windows.h>

#include "platform/win32/utf16.h"

namespace tembrel::platform {

using win32::toWide;

bool fileExists(const std::string& path) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) {
        return false;
    }
    // Attributes come from the folder's entry: the file itself is not opened.
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool nameTaken(const std::string& path) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) {
        return true;
    }
    // A link or junction answers with its own attributes, whether its target exists or not.
    if (::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool deleteFile(const std::string& path) {
    const auto wide = toWide(path);
    return wide && !wide->empty() && ::DeleteFileW(wide->c_str()) != 0;
}

namespace {

struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

bool identify(const std::string& path, FileIdentity& identity) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) {
        return false;
    }
    // No access asked for: only the identity is read, so a file open elsewhere, even for
    // writing, still answers. Backup semantics let a folder answer too.
    const HANDLE file =
        ::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool ok = ::GetFileInformationByHandle(file, &information) != 0;
    ::CloseHandle(file);
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow};
    return ok;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    FileIdentity first{};
    FileIdentity second{};
    return identify(a, first) && identify(b, second) && first.volume == second.volume &&
           first.indexHigh == second.indexHigh && first.indexLow == second.indexLow;
}

}  // namespace tembrel::platform
