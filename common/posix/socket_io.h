#pragma once

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string_view>

// Both ends of a pool connection on POSIX systems: the codec's (thread_pool_connection.cpp)
// and the window's (platform/posix/thread_pool_transport.cpp).
namespace tembrel::pool::posix {

// All of `bytes`, or false. A peer that is gone must not end this process with SIGPIPE.
inline bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The next byte; nullopt at the end or on an error.
inline std::optional<char> readByte(int fd) {
    char byte = 0;
    for (;;) {
        ssize_t n = ::read(fd, &byte, 1);
        if (n == 1) {
            return byte;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return std::nullopt;
    }
}

}  // namespace tembrel::pool::posix
