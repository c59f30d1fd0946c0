#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The operating system's side of positioned I/O on open files (the input's own calls are in
// input_files.h), the command line and the processor-time alarm, in small calls, so that each
// platform brings its own file (codec/system/posix/system_calls.cpp). Calls that fail return -1 and
// leave the reason in errno.
namespace tembrel::os {

// The program's arguments as UTF-8, whatever the system passes (argv[0] included).
std::vector<std::string> commandLineArguments(int argc, char** argv);
bool standardErrorIsTerminal();

// Positioned reads and writes, each one call of the system; they leave no position behind
// that other calls rely on, so that several threads may read one file at once.
ssize_t readAt(int fd, void* into, size_t count, int64_t offset);
ssize_t writeAt(int fd, const void* data, size_t count, int64_t offset);
// For outputs that are streams (a pipe, a FIFO, a device): whether the file has positions at
// all, and a write at wherever the stream stands.
bool isSeekable(int fd);
ssize_t writeNext(int fd, const void* data, size_t count);
// Starts writing this range of the file to disk without waiting; only a hint.
void startWriteBack(int fd, int64_t offset, int64_t count);

// Calls onTimeUp once the calling thread has used this much processor time, from a signal
// handler or from a thread of its own: onTimeUp may only use the calls below and
// AtomicOutput::removeFromSignalHandler. nullptr when no alarm could be set.
struct CpuAlarm;
CpuAlarm* startCpuAlarm(unsigned milliseconds, void (*onTimeUp)());
void stopCpuAlarm(CpuAlarm* alarm);
// One write of UTF-8 text to stderr, the codec's every line; a console is given it as text (on
// Windows, whose consoles would read the bytes in their own code page).
void writeStandardError(const char* text, size_t length);
[[noreturn]] void exitNow(int code);

}  // namespace tembrel::os
