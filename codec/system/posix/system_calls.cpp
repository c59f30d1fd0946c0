/*
 * Passes positioned and streamed I/O straight to the system, so a call may move fewer bytes than
 * asked and the caller must go on from there. The alarm pairs a timer on the calling thread's
 * processor time with a SIGALRM handler; its callback is one global, so only one alarm can run at
 * a time.
 */
#include "codec/system/system_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace tembrel::os {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

ssize_t readAt(int fd, void* into, size_t count, int64_t offset) {
    return ::pread(fd, into, count, offset);
}

ssize_t writeAt(int fd, const void* data, size_t count, int64_t offset) {
    return ::pwrite(fd, data, count, offset);
}

// Moving by 0 from the current position changes nothing, but fails on a pipe.
bool isSeekable(int fd) {
    return ::lseek(fd, 0, SEEK_CUR) >= 0;
}

ssize_t writeNext(int fd, const void* data, size_t count) {
    return ::write(fd, data, count);
}

void startWriteBack(int fd, int64_t offset, int64_t count) {
    ::sync_file_range(fd, offset, count, SYNC_FILE_RANGE_WRITE);
}

struct CpuAlarm {
    timer_t timer;
    // SIGALRM's disposition before, given back once the header is read: a SIGALRM from outside
    // later on is no header's failure.
    struct sigaction before;
};

namespace {

void (*g_onTimeUp)() = nullptr;

void onAlarm(int) {
    g_onTimeUp();
}

}  // namespace

CpuAlarm* startCpuAlarm(unsigned milliseconds, void (*onTimeUp)()) {
    // Set before the handler is installed, since onAlarm calls it without a check.
    g_onTimeUp = onTimeUp;
    auto* alarm = new CpuAlarm{};
    struct sigaction action {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &alarm->before);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    // The clock counts only the thread that makes this call, and not the time it spends waiting.
    if (::timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &alarm->timer) != 0) {
        ::sigaction(SIGALRM, &alarm->before, nullptr);
        delete alarm;
        return nullptr;
    }
    itimerspec limit{};
    // 2500 ms becomes 2 s and 500000000 ns. The interval stays zero, so the timer fires once; 0 ms
    // would leave it unarmed.
    limit.it_value.tv_sec = milliseconds / 1000;
    limit.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    ::timer_settime(alarm->timer, 0, &limit, nullptr);
    return alarm;
}

void stopCpuAlarm(CpuAlarm* alarm) {
    if (alarm != nullptr) {
        // Deleting the timer also takes back a signal of its own still pending (Linux).
        ::timer_delete(alarm->timer);
        ::sigaction(SIGALRM, &alarm->before, nullptr);
        delete alarm;
    }
}

void writeStandardError(const char* text, size_t length) {
    ssize_t ignored = ::write(STDERR_FILENO, text, length);
    (void)ignored;
}

void exitNow(int code) {
    ::_exit(code);
}

}  // namespace tembrel::os
