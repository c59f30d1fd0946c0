/*
 * Opens a stream socket to the pool's path and moves bytes over it; the object owns the descriptor
 * and closes it when destroyed.
 */
#include "common/thread_pool_connection.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "common/posix/socket_io.h"

namespace tembrel::pool {

std::unique_ptr<Connection> Connection::open(const std::string& address) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    // A path that would fill sun_path is refused: the strict bound keeps one byte of the zeroed
    // struct as its terminator.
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
    // No Connection exists yet to own the descriptor, so this path closes it by hand.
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
    return posix::sendAll(static_cast<int>(m_handle), bytes);
}

std::optional<char> Connection::read() {
    return posix::readByte(static_cast<int>(m_handle));
}

}  // namespace tembrel::pool
