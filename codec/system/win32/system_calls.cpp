#include "codec/system/system_calls.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "codec/system/win32/errors.h"
#include "common/utf16.h"

namespace tembrel::os {

using common::toUtf8;
using common::toWide;

namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

OVERLAPPED at(int64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return position;
}

}  // namespace

void setErrnoFrom(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            errno = EACCES;
            break;
        case ERROR_WRITE_PROTECT:
            errno = EROFS;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        case ERROR_FILE_TOO_LARGE:
            errno = EFBIG;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            errno = ENAMETOOLONG;
            break;
        case ERROR_DIRECTORY:
            errno = ENOTDIR;
            break;
        default:
            errno = EIO;
            break;
    }
}

void setErrnoFromLastError() {
    setErrnoFrom(::GetLastError());
}

int descriptorFor(HANDLE file, int mode) {
    if (file == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), mode | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        errno = EMFILE;
    }
    return fd;
}

std::vector<std::string> commandLineArguments(int, char**) {
    // The C runtime's argv went through the ANSI code page, which cannot hold every name:
    // the arguments are taken again from the wide command line.
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 0; i < count; ++i) {
        arguments.push_back(toUtf8(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// Several threads may read one input at once (the encoder's segments): on a handle opened for
// synchronous I/O the system runs one operation on it at a time, each at the offset its
// OVERLAPPED gives. The file pointer it moves is read by nothing here.
ssize_t readAt(int fd, void* into, size_t count, int64_t offset) {
    DWORD got = 0;
    OVERLAPPED position = at(offset);
    const DWORD asked = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
    if (!::ReadFile(handleOf(fd), into, asked, &got, &position)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) {
            return 0;
        }
        setErrnoFromLastError();
        return -1;
    }
    return static_cast<ssize_t>(got);
}

ssize_t writeAt(int fd, const void* data, size_t count, int64_t offset) {
    DWORD written = 0;
    OVERLAPPED position = at(offset);
    const DWORD asked = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
    if (!::WriteFile(handleOf(fd), data, asked, &written, &position)) {
        setErrnoFromLastError();
        return -1;
    }
    return static_cast<ssize_t>(written);
}

bool isSeekable(int fd) {
    return ::GetFileType(handleOf(fd)) == FILE_TYPE_DISK;
}

ssize_t writeNext(int fd, const void* data, size_t count) {
    DWORD written = 0;
    const DWORD asked = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
    if (!::WriteFile(handleOf(fd), data, asked, &written, nullptr)) {
        setErrnoFromLastError();
        return -1;
    }
    return static_cast<ssize_t>(written);
}

void startWriteBack(int, int64_t, int64_t) {
    // No such hint on Windows: FlushFileBuffers at commit writes it all.
}

// A watcher thread, since Windows has no processor-time timer: it reads the thread's times
// every few milliseconds (their granularity is the scheduler's tick anyway).
struct CpuAlarm {
    HANDLE thread = nullptr;
    HANDLE stop = nullptr;
    std::thread watcher;
};

namespace {

uint64_t processorTime(HANDLE thread) {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        return 0;
    }
    const auto join = [](const FILETIME& time) {
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return join(kernel) + join(user);
}

}  // namespace

CpuAlarm* startCpuAlarm(unsigned milliseconds, void (*onTimeUp)()) {
    auto* alarm = new CpuAlarm{};
    const HANDLE self = ::GetCurrentProcess();
    if (!::DuplicateHandle(self, ::GetCurrentThread(), self, &alarm->thread,
                           THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0) ||
        (alarm->stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr)) == nullptr) {
        if (alarm->thread != nullptr) {
            ::CloseHandle(alarm->thread);
        }
        delete alarm;
        return nullptr;
    }
    const uint64_t limit = processorTime(alarm->thread) + uint64_t{milliseconds} * 10000;
    alarm->watcher = std::thread([alarm, limit, onTimeUp] {
        while (::WaitForSingleObject(alarm->stop, 10) == WAIT_TIMEOUT) {
            if (processorTime(alarm->thread) >= limit) {
                onTimeUp();
            }
        }
    });
    return alarm;
}

void stopCpuAlarm(CpuAlarm* alarm) {
    if (alarm == nullptr) {
        return;
    }
    ::SetEvent(alarm->stop);
    alarm->watcher.join();
    ::CloseHandle(alarm->stop);
    ::CloseHandle(alarm->thread);
    delete alarm;
}

void writeStandardError(const char* text, size_t length) {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    DWORD mode = 0;
    // A console shows bytes in its own code page, which cannot hold every name: it is given the
    // text itself. Files and pipes keep the UTF-8 bytes.
    if (::GetConsoleMode(error, &mode) && length > 0) {
        const int size = static_cast<int>(std::min<size_t>(length, 1u << 20));
        const int units = ::MultiByteToWideChar(CP_UTF8, 0, text, size, nullptr, 0);
        if (units > 0) {
            std::wstring wide(static_cast<size_t>(units), L'\0');
            ::MultiByteToWideChar(CP_UTF8, 0, text, size, wide.data(), units);
            ::WriteConsoleW(error, wide.data(), static_cast<DWORD>(units), &written, nullptr);
            return;
        }
    }
    ::WriteFile(error, text, static_cast<DWORD>(length), &written, nullptr);
}

void exitNow(int code) {
    // Ends every thread at once, the reading one in the middle of its loop included.
    ::ExitProcess(static_cast<UINT>(code));
}

}  // namespace tembrel::os
