#pragma once

#include <string>

#include "codec/system/system_calls.h"

namespace tembrel {

// Bounds the processor time that a library may spend reading a file's header. libsndfile 1.2.0
// loops for ever on some malformed RF64 headers (found by fuzzing), and the window waits for the
// codec without a limit; a real header is read in milliseconds. Only the reading thread's
// processor time counts, so that slow storage (a network share, a sleeping disk) never makes a
// valid file fail. When the time runs out the process ends with exit 1 and the failure line,
// after removing its temporary output.
class HeaderWatchdog {
  public:
    HeaderWatchdog(const std::string& path, const std::string& reason, unsigned milliseconds);
    ~HeaderWatchdog();
    HeaderWatchdog(const HeaderWatchdog&) = delete;
    HeaderWatchdog& operator=(const HeaderWatchdog&) = delete;

    static constexpr unsigned kDefaultMilliseconds = 10000;
    // kDefaultMilliseconds, or the positive number of milliseconds in the environment variable
    // TEMBREL_CODEC_HEADER_LIMIT_MS (tests use a short one).
    static unsigned configuredMilliseconds();

  private:
    os::CpuAlarm* m_alarm = nullptr;
};

}  // namespace tembrel
