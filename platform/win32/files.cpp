/*
 * Answers questions about files by path (is it there, is it the same file, how does it begin) and
 * makes small changes to them: delete, touch, create a temporary, rename. Paths arrive as UTF-8
 * and are converted on entry; one that cannot be converted gives the function's failure result, or
 * "taken" from nameTaken(). Functions that need a handle open and close it within the call, so
 * nothing stays open in between. createTemporaryFile() leaves a hidden, empty file, and
 * renameNoReplace() can then give it its final name and make it visible. The only shared state is
 * the counter behind the temporary names.
 */
#include "platform/files.h"

#include <windows.h>

#include <atomic>
#include <random>

#include "common/temporary_names.h"
#include "common/utf16.h"

namespace tembrel::platform {

using common::toWide;

bool fileExists(const std::string& path) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) {
        return false;
    }
    // Attributes come from the folder's entry: the file itself is not opened.
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Doubt counts as taken: an empty or unconvertible path, or an error such as access denied, gives
// true. fileExists() answers false in those same cases, and false for a folder too, so the two are
// not opposites.
bool nameTaken(const std::string& path) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) {
        return true;
    }
    // A link or junction answers with its own attributes, whether its target exists or not.
    if (::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    // Read at once, before another system call can replace it. Only these two errors show the name
    // to be free; the second means that a folder on the way is missing.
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
    // After a failure the identity may be all zeros, and two such failures would compare equal, so
    // callers must test this result before they use the fields.
    return ok;
}

}  // namespace

// Compares what the system says about the files, not the spelling of the paths: two hard links to
// one file match, and a symbolic link matches its target. False also when either path cannot be
// opened.
bool sameFile(const std::string& a, const std::string& b) {
    FileIdentity first{};
    FileIdentity second{};
    return identify(a, first) && identify(b, second) && first.volume == second.volume &&
           first.indexHigh == second.indexHigh && first.indexLow == second.indexLow;
}

std::optional<FileStamp> fileStamp(const std::string& path) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) {
        return std::nullopt;
    }
    const HANDLE file =
        ::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO basic{};
    // The second query is there for ChangeTime, which the first structure lacks. Both must
    // succeed, so a stamp is never half filled.
    const bool ok = ::GetFileInformationByHandle(file, &information) != 0 &&
                    ::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0;
    ::CloseHandle(file);
    if (!ok) {
        return std::nullopt;
    }
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. With high 1 and
    // low 5 the result is 4294967301.
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    return FileStamp{information.dwVolumeSerialNumber,
                     join(information.nFileIndexHigh, information.nFileIndexLow),
                     join(information.nFileSizeHigh, information.nFileSizeLow),
                     static_cast<std::int64_t>(basic.LastWriteTime.QuadPart) * 100,
                     static_cast<std::int64_t>(basic.ChangeTime.QuadPart) * 100};
}

std::string readHead(const std::string& path, std::size_t bytes) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) {
        return {};
    }
    // Without FILE_SHARE_DELETE, unlike the opens above: nobody can delete or rename the file
    // while its head is being read.
    const HANDLE file =
        ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string head(bytes, '\0');
    DWORD got = 0;
    const bool ok = ::ReadFile(file, head.data(), static_cast<DWORD>(bytes), &got, nullptr) != 0;
    ::CloseHandle(file);
    // Cut to what was read: 16 bytes asked of a 5-byte file give a string of 5. A failed read
    // gives an empty string, just as an empty file does.
    head.resize(ok ? got : 0);
    return head;
}

bool touchFile(const std::string& path) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) {
        return false;
    }
    const HANDLE file = ::CreateFileW(wide->c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    // The two nulls leave the creation and last access times as they are; only the last write time
    // moves. OPEN_EXISTING above means that a missing file is not created.
    const bool ok = ::SetFileTime(file, nullptr, nullptr, &now) != 0;
    ::CloseHandle(file);
    return ok;
}

std::optional<std::string> createTemporaryFile(const std::string& folder) {
    // Shared by all threads, so that calls made at the same time get different numbers.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The folder is joined as it stands; no separator is added here.
        const std::string path =
            folder + common::temporaryName(common::kWindowTemporaries,
                                           {++counter, static_cast<std::uint32_t>(random())});
        const auto wide = toWide(path);
        if (!wide) {
            return std::nullopt;
        }
        // CREATE_NEW tests for the name and creates the file in one step, so no other process can
        // slip in between.
        const HANDLE file = ::CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return path;
        }
        // Only a name clash is worth another try; an error such as a missing folder would come
        // back on each of the 100 attempts.
        if (::GetLastError() != ERROR_FILE_EXISTS) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    const auto wideFrom = toWide(from);
    const auto wideTo = toWide(to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails where something stands at `to`.
    if (!wideFrom || !wideTo ||
        ::MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
        return false;
    }
    // Our temporaries are hidden; the file under its new name is the user's.
    const DWORD attributes = ::GetFileAttributesW(wideTo->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) {
        ::SetFileAttributesW(wideTo->c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
    }
    // True even if the hidden attribute could not be cleared, because the move itself is already
    // done.
    return true;
}

std::optional<std::uint64_t> freeSpace(const std::string& folder) {
    const auto wide = toWide(folder);
    ULARGE_INTEGER available{};
    if (!wide || ::GetDiskFreeSpaceExW(wide->c_str(), &available, nullptr, nullptr) == 0) {
        return std::nullopt;
    }
    // The bytes available to this user, which a quota can make smaller than the free space of the
    // volume.
    return available.QuadPart;
}

}  // namespace tembrel::platform
