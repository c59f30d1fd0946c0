#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

extern char** environ;

namespace tembrel::platform {

namespace {

// Our environment, with the codec's thread count in place of any it held; as it is for 0.
std::vector<std::string> environmentWithThreads(int threads) {
    static const std::string kName = "TEMBREL_CODEC_THREADS=";
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).substr(0, kName.size()) != kName) {
            variables.emplace_back(*variable);
        }
    }
    variables.push_back(kName + std::to_string(threads));
    return variables;
}

std::optional<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments,
                           int threads = 0) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return std::nullopt;
    }
    // Descriptors opened without O_CLOEXEC (by us or by a library) stay ours.
    if (::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return std::nullopt;
    }
    std::vector<std::string> variables;
    std::vector<char*> envp;
    if (threads > 0) {
        variables = environmentWithThreads(threads);
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
    }
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the program is a full path and no search is wanted.
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                                    threads > 0 ? envp.data() : environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return std::nullopt;
    }
    return pid;
}

ProcessStatus statusOf(int status) {
    if (WIFSIGNALED(status)) {
        return ProcessStatus{true, WTERMSIG(status)};
    }
    return ProcessStatus{false, WEXITSTATUS(status)};
}

// waitpid retried on EINTR; with WNOHANG, nullopt while the child runs.
std::optional<ProcessStatus> reap(pid_t pid, int options) {
    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(pid, &status, options);
    } while (waited < 0 && errno == EINTR);
    if (waited == 0) {
        return std::nullopt;
    }
    if (waited < 0) {
        // Someone else reaped it; its end is all we know.
        return ProcessStatus{false, -1};
    }
    return statusOf(status);
}

}  // namespace

std::optional<ProcessStatus> runProcess(const std::string& program,
                                        const std::vector<std::string>& arguments) {
    const std::optional<pid_t> pid = spawn(program, arguments);
    if (!pid) {
        return std::nullopt;
    }
    return waitProcess(BackgroundProcess{*pid});
}

std::optional<BackgroundProcess> startCodec(const CodecCall& call) {
    const std::optional<pid_t> pid = spawn(call.program, call.arguments, call.threads);
    if (!pid) {
        return std::nullopt;
    }
    return BackgroundProcess{*pid};
}

std::optional<ProcessStatus> pollProcess(BackgroundProcess process) {
    return reap(static_cast<pid_t>(process.id), WNOHANG);
}

ProcessStatus waitProcess(BackgroundProcess process) {
    return *reap(static_cast<pid_t>(process.id), 0);
}

void stopProcess(BackgroundProcess process) {
    ::kill(static_cast<pid_t>(process.id), SIGKILL);
    reap(static_cast<pid_t>(process.id), 0);
}

std::optional<ProcessStatus> runCodec(const CodecCall& call) {
    const std::optional<pid_t> pid = spawn(call.program, call.arguments, call.threads);
    if (!pid) {
        return std::nullopt;
    }
    return waitProcess(BackgroundProcess{*pid});
}

}  // namespace tembrel::platform
