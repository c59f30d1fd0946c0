/*
 * Does the system work of the platform tests with POSIX calls, and takes the helper programs'
 * paths from macros that must be defined when it is compiled.
 */
#include <sched.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "system.h"

namespace tembrel::testing {

void setVariable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void unsetVariable(const std::string& name) {
    ::unsetenv(name.c_str());
}

std::string fakeCodecPath() {
    return FAKE_CODEC_PATH;
}

std::string poolClientPath() {
    return POOL_CLIENT_PATH;
}

std::string codecPath() {
    return CODEC_PATH;
}

PathStyle nativeStyle() {
    PathStyle style = PathStyle::posix();
    style.codecName = "fake_codec";
    return style;
}

std::string bareProgramName() {
    return "true";
}

OneCore::OneCore() {
    cpu_set_t saved;
    CPU_ZERO(&saved);
    // Process 0 means the calling thread. An early return leaves m_restore empty, which makes ok()
    // false.
    if (::sched_getaffinity(0, sizeof saved, &saved) != 0) {
        return;
    }
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &saved)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) {
        return;
    }
    // Captured by value, because the restore runs after this constructor's locals are gone.
    m_restore = [saved] { ::sched_setaffinity(0, sizeof saved, &saved); };
}

void waitUntilEnded(platform::BackgroundProcess process) {
    siginfo_t info{};
    // WNOWAIT leaves the exit status to be collected later; a signal that interrupts the call only
    // starts the wait again.
    while (::waitid(P_PID, static_cast<id_t>(process.id), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
}

}  // namespace tembrel::testing
