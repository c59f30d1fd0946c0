#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/posix/socket_io.h"
#include "platform/thread_pool_transport.h"

namespace tembrel::platform::pool_transport {
namespace {

class SocketStream : public Stream {
  public:
    explicit SocketStream(int fd) : m_fd(fd) {}
    ~SocketStream() override { ::close(m_fd); }

    std::optional<char> read() override { return pool::posix::readByte(m_fd); }

    bool write(std::string_view bytes) override { return pool::posix::sendAll(m_fd, bytes); }

    // The descriptor stays open until the stream goes, so no other file can take its number
    // while a thread still reads it.
    void interrupt() override { ::shutdown(m_fd, SHUT_RDWR); }

  private:
    int m_fd;
};

// The socket lies in a folder of its own that only this user may enter (mkdtemp makes it
// 0700), so no one else can connect, whatever the socket's own bits; each connection is also
// checked to come from this user.
class SocketListener : public Listener {
  public:
    SocketListener(int fd, std::string folder, std::string address)
        : m_fd(fd), m_folder(std::move(folder)), m_address(std::move(address)) {}
    ~SocketListener() override {
        ::close(m_fd);
        ::unlink(m_address.c_str());
        ::rmdir(m_folder.c_str());
    }

    const std::string& address() const override { return m_address; }

    std::unique_ptr<Stream> accept() override {
        for (;;) {
            int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 && (errno == EINTR || errno == ECONNABORTED)) {
                continue;
            }
            // Interrupted, or out of descriptors: codecs that come later run on their shares.
            if (fd < 0) {
                return nullptr;
            }
            ucred peer{};
            socklen_t size = sizeof(peer);
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
                peer.uid == ::geteuid()) {
                return std::make_unique<SocketStream>(fd);
            }
            ::close(fd);
        }
    }

    // Wakes accept(), which then fails.
    void interrupt() override { ::shutdown(m_fd, SHUT_RDWR); }

  private:
    int m_fd;
    std::string m_folder;
    std::string m_address;
};

std::unique_ptr<Listener> listenIn(const std::string& base) {
    std::string folder = base + "/tembrel-threads-XXXXXX";
    std::string address = folder + "/pool";
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (address.size() >= sizeof(where.sun_path) || ::mkdtemp(folder.data()) == nullptr) {
        return nullptr;
    }
    address = folder + "/pool";
    std::memcpy(where.sun_path, address.data(), address.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0 &&
        ::listen(fd, SOMAXCONN) == 0) {
        return std::make_unique<SocketListener>(fd, folder, address);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::unlink(address.c_str());
    ::rmdir(folder.c_str());
    return nullptr;
}

}  // namespace

std::unique_ptr<Listener> createListener() {
    // The user's runtime folder where there is one (private, and emptied at logout), else the
    // temporary folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        if (auto listener = listenIn(runtime)) {
            return listener;
        }
    }
    return listenIn("/tmp");
}

}  // namespace tembrel::platform::pool_transport
