/*
 * Ends the process with a ready-made failure line once the thread that built the object has used
 * up its CPU time limit. The constructor fills the message globals, then installs the SIGALRM
 * handler and only then starts a one-shot timer, so the handler finds a complete message. The
 * destructor deletes the timer, which lifts the limit.
 */
#include "codec/header_watchdog.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "codec/atomic_output.h"

namespace tembrel {

namespace {

// Formatted beforehand: the handler may only write it.
char g_message[4096];
size_t g_messageLength = 0;

void onTimeUp(int) {
    AtomicOutput::removeFromSignalHandler();
    ssize_t ignored = ::write(STDERR_FILENO, g_message, g_messageLength);
    (void)ignored;
    ::_exit(1);
}

}  // namespace

unsigned HeaderWatchdog::configuredMilliseconds() {
    const char* text = std::getenv("TEMBREL_CODEC_HEADER_LIMIT_MS");
    if (text != nullptr) {
        char* end = nullptr;
        unsigned long value = std::strtoul(text, &end, 10);
        // The whole text must be a number: 15x stops at the x and gives the default. The upper
        // bound also refuses -1, which strtoul wraps to a huge value.
        if (end != text && *end == '\0' && value > 0 && value <= kDefaultMilliseconds) {
            return static_cast<unsigned>(value);
        }
    }
    return kDefaultMilliseconds;
}

HeaderWatchdog::HeaderWatchdog(const std::string& path, const std::string& reason,
                               unsigned milliseconds) {
    std::string message = "codec: " + path + ": " + reason + "\n";
    g_messageLength = std::min(message.size(), sizeof g_message);
    std::memcpy(g_message, message.data(), g_messageLength);
    struct sigaction action {};
    action.sa_handler = onTimeUp;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (::timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &m_timer) != 0) {
        return;
    }
    // Only a timer that was really created may be deleted by the destructor.
    m_armed = true;
    itimerspec limit{};
    limit.it_value.tv_sec = milliseconds / 1000;
    // 2500 ms becomes 2 s and 500000000 ns, as tv_nsec must stay below one billion.
    limit.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    ::timer_settime(m_timer, 0, &limit, nullptr);
}

HeaderWatchdog::~HeaderWatchdog() {
    if (m_armed) {
        ::timer_delete(m_timer);
    }
}

}  // namespace tembrel
