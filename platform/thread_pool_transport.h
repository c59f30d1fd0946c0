#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The system's side of the window's pool of threads (thread_pool.h), one file per system:
// where codecs connect, and the window's end of each connection.
namespace tembrel::platform::pool_transport {

// Used by one thread; interrupt() may come from any other, while the stream lives.
class Stream {
  public:
    virtual ~Stream() = default;
    // The next byte; nullopt at the end, on an error, or once interrupted.
    virtual std::optional<char> read() = 0;
    virtual bool write(std::string_view bytes) = 0;
    virtual void interrupt() = 0;
};

class Listener {
  public:
    // Removes what create() made.
    virtual ~Listener() = default;
    // The address a codec connects to.
    virtual const std::string& address() const = 0;
    // The next connection of this user's; nullptr once interrupted or when the system fails.
    virtual std::unique_ptr<Stream> accept() = 0;
    virtual void interrupt() = 0;
};

// At an address that only this user may connect to; nullptr when the system refuses.
std::unique_ptr<Listener> createListener();

}  // namespace tembrel::platform::pool_transport
