/*
 * Arms a processor-time alarm for the object's lifetime; if it fires, the handler ends the process
 * with a message prepared in static storage, which one watchdog at a time can use.
 */
#include "codec/encode/header_watchdog.h"

#include <cstdlib>
#include <cstring>

#include "codec/output/atomic_output.h"

namespace tembrel {

namespace {

// Formatted beforehand: the handler may only write it.
char g_message[4096];
size_t g_messageLength = 0;

// The exit must come last, as nothing after it runs.
void onTimeUp() {
    AtomicOutput::removeFromSignalHandler();
    os::writeStandardError(g_message, g_messageLength);
    os::exitNow(1);
}

}  // namespace

unsigned HeaderWatchdog::configuredMilliseconds() {
    const char* text = std::getenv("TEMBREL_CODEC_HEADER_LIMIT_MS");
    if (text != nullptr) {
        char* end = nullptr;
        unsigned long value = std::strtoul(text, &end, 10);
        // "250" gives 250; "250ms", "0" and "20000" give the default, so the variable can only
        // shorten the limit.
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
    // Started last, so that the handler finds the message complete.
    m_alarm = os::startCpuAlarm(milliseconds, onTimeUp);
}

HeaderWatchdog::~HeaderWatchdog() {
    os::stopCpuAlarm(m_alarm);
}

}  // namespace tembrel
