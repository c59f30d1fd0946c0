#include "codec/system/input_files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "codec/system/win32/errors.h"
#include "common/utf16.h"

namespace tembrel::os {

using common::toUtf8;
using common::toWide;

namespace {

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

int openForReading(const std::string& path) {
    const auto name = toWide(path);
    if (!name || name->empty()) {
        errno = ENOENT;
        return -1;
    }
    // Others may go on reading, writing or renaming it, as on every other system. Backup
    // semantics open a folder too, so that it is refused as a folder; opening a pipe or a
    // device does not wait.
    const HANDLE file = ::CreateFileW(
        name->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return descriptorFor(file, _O_RDONLY);
}

bool describeInput(int fd, InputStat& stat) {
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    stat = InputStat{};
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        return true;  // a pipe, a console or another device
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info) == 0) {
        setErrnoFromLastError();
        return false;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        stat.kind = InputStat::Kind::Folder;
        return true;
    }
    stat.kind = InputStat::Kind::Regular;
    stat.identity = identityOf(info);
    stat.size =
        static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return true;
}

bool identifyPath(const std::string& path, FileIdentity& identity) {
    const auto name = toWide(path);
    if (!name || name->empty()) {
        return false;
    }
    // No access asked for: only the file's information is read, whoever holds it open.
    const HANDLE file =
        ::CreateFileW(name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (known) {
        identity = identityOf(info);
    }
    return known;
}

void closeInput(int fd) {
    ::_close(fd);
}

}  // namespace tembrel::os
