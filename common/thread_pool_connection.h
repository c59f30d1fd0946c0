#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tembrel::pool {

// A codec's end of one connection to the window's pool, used by one thread at a time; one file
// per system (common/posix/, common/win32/).
class Connection {
  public:
    // nullptr when nothing listens at the address or the system refuses.
    static std::unique_ptr<Connection> open(const std::string& address);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool write(std::string_view bytes);
    // The next byte; nullopt once the window closed its end or the connection failed.
    std::optional<char> read();

  private:
    explicit Connection(std::intptr_t handle) : m_handle(handle) {}
    std::intptr_t m_handle;
};

}  // namespace tembrel::pool
