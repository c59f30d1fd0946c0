#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tembrel::platform {

struct ProcessStatus {
    bool signalled = false;  // true: ended by signal number `code`
    int code = 0;            // exit status, or the signal number
};

// One variable of a program's environment.
struct EnvironmentVariable {
    std::string name;
    std::string value;
};

// A program to start, in both forms the systems take, and what its environment changes.
struct Command {
    std::string program;                 // full path
    std::vector<std::string> arguments;  // POSIX: argv[1..]
    // Windows: the whole command-line text, program included, passed as it is; empty: made
    // from the program and the arguments, each quoted as the C runtime splits it back.
    std::string commandLine;
    // Put into the program's environment in place of any value we hold for those names (on
    // Windows compared without regard to case, as the system compares them); empty: the
    // environment is ours as it is.
    std::vector<EnvironmentVariable> environment;
};

// Starts the command, in the form the system takes, directly, with no shell and none of our
// descriptors but stdin/stdout/stderr, in our current folder and environment (with what the
// command adds), and waits for it to end. nullopt when it could not be started.
//
// Every program started here ends when this process ends, however it ends (a kill included):
// on Linux it gets SIGTERM, on Windows it is in a job that closes with this process (where
// the system lets it join one).
std::optional<ProcessStatus> runCommand(const Command& command);

// A program started as runCommand starts it, without waiting for it: the process id on POSIX, the
// process handle on Windows. Each one started must end with waitProcess, a poll that saw its end,
// or stopProcess, which free what it holds.
struct BackgroundProcess {
    std::intptr_t id = 0;
};

std::optional<BackgroundProcess> startCommand(const Command& command);
// How it ended, once it has; nullopt while it runs. Never blocks.
std::optional<ProcessStatus> pollProcess(BackgroundProcess process);
// Blocks until it has ended.
ProcessStatus waitProcess(BackgroundProcess process);
// Ends it at once and waits for it to be gone.
void stopProcess(BackgroundProcess process);

}  // namespace tembrel::platform
