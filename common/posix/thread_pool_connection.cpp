#include "common/thread_pool_connection.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tembrel::pool {

std::unique_ptr<Connection> Connection::open(const std::string& address) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (address.empty() || address.size() >= sizeof(where.sun_path)) {
        return nullptr;
    }
    std::memcpy(where.sun_path, address.data(), address.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(fd));
}

Connection::~Connection() {
    ::close(static_cast<int>(m_handle));
}

bool Connection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A window that is gone must not end the codec with SIGPIPE.
        ssize_t n = ::send(static_cast<int>(m_handle), bytes.data(), bytes.size(), MSG_NOSIGNAL);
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

std::optional<char> Connection::read() {
    char byte = 0;
    for (;;) {
        ssize_t n = ::read(static_cast<int>(m_handle), &byte, 1);
        if (n == 1) {
            return byte;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return std::nullopt;
    }
}

}  // namespace tembrel::pool
