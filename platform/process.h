#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/codec_call.h"

namespace tembrel::platform {

struct ProcessStatus {
    bool signalled = false;  // true: ended by signal number `code`
    int code = 0;            // exit status, or the signal number
};

// Starts `program` with `arguments` (argv[1..]; argv[0] is the program) directly, with no
// shell and none of our descriptors but stdin/stdout/stderr, in our current folder and
// environment, and waits for it to end. nullopt when it could not be started.
//
// Every program started here ends when this process ends, however it ends (a kill included):
// on Linux it gets SIGTERM, on Windows it is in a job that closes with this process (where
// the system lets it join one).
std::optional<ProcessStatus> runProcess(const std::string& program,
                                        const std::vector<std::string>& arguments);

// Runs one codec call as runProcess does, in the form the system takes: the argument vector
// on POSIX, the command-line text that the core built on Windows.
std::optional<ProcessStatus> runCodec(const CodecCall& call);

// A codec started without waiting for it: the process id on POSIX, the process handle on
// Windows. Each one started must end with waitProcess, a poll that saw its end, or
// stopProcess, which free what it holds.
struct BackgroundProcess {
    std::intptr_t id = 0;
};

std::optional<BackgroundProcess> startCodec(const CodecCall& call);
// How it ended, once it has; nullopt while it runs. Never blocks.
std::optional<ProcessStatus> pollProcess(BackgroundProcess process);
// Blocks until it has ended.
ProcessStatus waitProcess(BackgroundProcess process);
// Ends it at once and waits for it to be gone.
void stopProcess(BackgroundProcess process);

}  // namespace tembrel::platform
