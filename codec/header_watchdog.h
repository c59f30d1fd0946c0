#pragma once

#include <string>

namespace tembrel {

// Bounds the time that a library may take to read a file's header. libsndfile 1.2.0 loops for
// ever on some malformed RF64 headers (found by fuzzing), and the window waits for the codec
// without a limit; a real header is read in milliseconds. When the time runs out the process
// ends with exit 1 and the failure line, after removing its temporary output.
class HeaderWatchdog {
  public:
    HeaderWatchdog(const std::string& path, const std::string& reason, unsigned seconds);
    ~HeaderWatchdog();
    HeaderWatchdog(const HeaderWatchdog&) = delete;
    HeaderWatchdog& operator=(const HeaderWatchdog&) = delete;

    static constexpr unsigned kSeconds = 10;
};

}  // namespace tembrel
