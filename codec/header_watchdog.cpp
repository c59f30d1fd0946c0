#include "codec/header_watchdog.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "codec/atomic_output.h"

namespace tembrel {

namespace {

// Formatted beforehand: the handler may only write it.
char g_message[4096];
size_t g_messageLength = 0;

void onAlarm(int) {
    AtomicOutput::removeFromSignalHandler();
    ssize_t ignored = ::write(STDERR_FILENO, g_message, g_messageLength);
    (void)ignored;
    ::_exit(1);
}

}  // namespace

HeaderWatchdog::HeaderWatchdog(const std::string& path, const std::string& reason,
                               unsigned seconds) {
    std::string message = "codec: " + path + ": " + reason + "\n";
    g_messageLength = std::min(message.size(), sizeof g_message);
    std::memcpy(g_message, message.data(), g_messageLength);
    struct sigaction action {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(seconds);
}

HeaderWatchdog::~HeaderWatchdog() {
    ::alarm(0);
}

}  // namespace tembrel
