#include "platform/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

extern char** environ;

namespace tembrel::platform {

namespace {

// Every descriptor from 3 on is closed at the exec (the error pipe among them); only calls that
// are safe between fork and exec in a process with threads.
void closeOursAtExec(int openMax) {
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    for (int fd = 3; fd < openMax; ++fd) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// Our environment, with the added variables in place of any of their names it held.
std::vector<std::string> environmentWith(const std::vector<EnvironmentVariable>& added) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        const std::string_view name = text.substr(0, text.find('='));
        const bool replaced =
            std::any_of(added.begin(), added.end(),
                        [&](const EnvironmentVariable& a) { return a.name == name; });
        if (!replaced) {
            variables.emplace_back(text);
        }
    }
    for (const EnvironmentVariable& variable : added) {
        variables.push_back(variable.name + "=" + variable.value);
    }
    return variables;
}

// fork and execve rather than posix_spawn: between the two the child asks to be killed when
// the window ends, however it ends, so that no codec outlives a killed window.
std::optional<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<EnvironmentVariable>& added) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Built before the fork: the child may not allocate.
    std::vector<std::string> variables;
    std::vector<char*> envp;
    if (!added.empty()) {
        variables = environmentWith(added);
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
    }
    char** const environment = added.empty() ? environ : envp.data();
    const long openMaxValue = ::sysconf(_SC_OPEN_MAX);
    const int openMax =
        openMaxValue > 0 && openMaxValue < 65536 ? static_cast<int>(openMaxValue) : 65536;

    // The child writes the exec's errno here; the pipe closes unwritten when the exec succeeds.
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    // No handler of ours may run in the child before the exec: signals wait until then, and
    // the program gets the mask we had, as posix_spawn gives it.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ::close(errors[0]);
        ::close(errors[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        // Handlers are ours; the codec starts with the default for each caught signal.
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
                action.sa_handler != SIG_DFL) {
                action.sa_handler = SIG_DFL;
                action.sa_flags = 0;
                ::sigaction(signal, &action, nullptr);
            }
        }
        int error = 0;
        // The death signal is the codec's own end signal: it removes its temporary and ends.
        // A parent gone before the request took effect is seen by the parent's id changing.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
            error = errno;
        } else if (::getppid() != parent) {
            ::_exit(127);
        } else {
            closeOursAtExec(openMax);
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            // execve, not execvpe: the program is a full path and no search is wanted.
            ::execve(program.c_str(), argv.data(), environment);
            error = errno;
        }
        while (::write(errors[1], &error, sizeof error) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(errors[1]);
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(errors[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(errors[0]);
    if (got > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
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

std::optional<BackgroundProcess> startCommand(const Command& command) {
    const std::optional<pid_t> pid = spawn(command.program, command.arguments, command.environment);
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

std::optional<ProcessStatus> runCommand(const Command& command) {
    const std::optional<pid_t> pid = spawn(command.program, command.arguments, command.environment);
    if (!pid) {
        return std::nullopt;
    }
    return waitProcess(BackgroundProcess{*pid});
}

}  // namespace tembrel::platform
