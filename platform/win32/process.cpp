#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include "common/utf16.h"

namespace tembrel::platform {

namespace {

// One argument in the form CommandLineToArgvW and the C runtime split back into exactly that
// text: quoted when it holds a blank, a tab or a quote or is empty; backslashes doubled only
// where they precede a quote, the closing one included.
void appendArgument(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The window holds this job for as long as it lives; its last handle closes with the process,
// however it ends, and the system then ends every codec still in the job.
HANDLE codecJob() {
    static const HANDLE job = [] {
        const HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) {
            return HANDLE{nullptr};
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits)) {
            ::CloseHandle(made);
            return HANDLE{nullptr};
        }
        return made;
    }();
    return job;
}

// Our environment block, with the added variables in place of any of their names it held
// (names compare without regard to case, as Windows compares them). nullopt when an added
// text is no valid UTF-8.
std::optional<std::wstring> environmentWith(const std::vector<EnvironmentVariable>& added) {
    std::vector<std::wstring> names;
    std::wstring tail;
    for (const EnvironmentVariable& variable : added) {
        const auto name = common::toWide(variable.name);
        const auto value = common::toWide(variable.value);
        if (!name || !value) {
            return std::nullopt;
        }
        names.push_back(*name + L"=");
        tail += *name + L"=" + *value;
        tail.push_back(L'\0');
    }
    std::wstring block;
    if (wchar_t* strings = ::GetEnvironmentStringsW()) {
        for (const wchar_t* variable = strings; *variable != L'\0';
             variable += std::wcslen(variable) + 1) {
            const bool replaced =
                std::any_of(names.begin(), names.end(), [&](const std::wstring& name) {
                    return ::_wcsnicmp(variable, name.c_str(), name.size()) == 0;
                });
            if (!replaced) {
                block.append(variable);
                block.push_back(L'\0');
            }
        }
        ::FreeEnvironmentStringsW(strings);
    }
    block += tail;
    block.push_back(L'\0');
    return block;
}

std::optional<HANDLE> launch(const std::wstring& program, std::wstring commandLine,
                             const std::vector<EnvironmentVariable>& added) {
    std::wstring environment;
    DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
    if (!added.empty()) {
        std::optional<std::wstring> block = environmentWith(added);
        if (!block) {
            return std::nullopt;
        }
        environment = std::move(*block);
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program named outright: no search along PATH, no ".exe" guessed. Nothing of ours is
    // inherited, and a console program started from the window gets no console window. It
    // starts suspended so that it is in the job before it runs a single instruction.
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                          environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                          &process)) {
        return std::nullopt;
    }
    // Where no job can be had (a system without nested jobs) the codec still runs, as before:
    // a conversion matters more than its end with a killed window.
    if (const HANDLE job = codecJob(); job != nullptr) {
        ::AssignProcessToJobObject(job, process.hProcess);
    }
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

// Reads the exit code of an ended process and closes its handle.
ProcessStatus ended(HANDLE process) {
    DWORD code = 0;
    const bool read = ::GetExitCodeProcess(process, &code) != 0;
    ::CloseHandle(process);
    // Windows has no signals: a crash is an exit code too (an NTSTATUS such as 0xC0000005).
    return ProcessStatus{false, read ? static_cast<int>(code) : -1};
}

HANDLE handleOf(BackgroundProcess process) {
    return reinterpret_cast<HANDLE>(process.id);
}

std::optional<ProcessStatus> start(const std::wstring& program, std::wstring commandLine,
                                   const std::vector<EnvironmentVariable>& added) {
    const std::optional<HANDLE> process = launch(program, std::move(commandLine), added);
    if (!process) {
        return std::nullopt;
    }
    ::WaitForSingleObject(*process, INFINITE);
    return ended(*process);
}

struct Wide {
    std::wstring program;
    std::wstring commandLine;
};

// The command in the system's own text; the command line as given, or made from the
// arguments when it is empty. nullopt when a text is no valid UTF-8 or the program is empty.
std::optional<Wide> wideOf(const Command& command) {
    const auto program = common::toWide(command.program);
    if (!program || program->empty()) {
        return std::nullopt;
    }
    if (!command.commandLine.empty()) {
        const auto line = common::toWide(command.commandLine);
        if (!line) {
            return std::nullopt;
        }
        return Wide{*program, *line};
    }
    // A program path holds no quote, so the first part needs no escapes.
    std::wstring line = L"\"" + *program + L"\"";
    for (const std::string& argument : command.arguments) {
        const auto wide = common::toWide(argument);
        if (!wide) {
            return std::nullopt;
        }
        line += L' ';
        appendArgument(line, *wide);
    }
    return Wide{*program, std::move(line)};
}

}  // namespace

std::optional<ProcessStatus> runCommand(const Command& command) {
    const std::optional<Wide> wide = wideOf(command);
    if (!wide) {
        return std::nullopt;
    }
    return start(wide->program, wide->commandLine, command.environment);
}

std::optional<BackgroundProcess> startCommand(const Command& command) {
    const std::optional<Wide> wide = wideOf(command);
    if (!wide) {
        return std::nullopt;
    }
    const std::optional<HANDLE> process =
        launch(wide->program, wide->commandLine, command.environment);
    if (!process) {
        return std::nullopt;
    }
    return BackgroundProcess{reinterpret_cast<std::intptr_t>(*process)};
}

std::optional<ProcessStatus> pollProcess(BackgroundProcess process) {
    if (::WaitForSingleObject(handleOf(process), 0) == WAIT_TIMEOUT) {
        return std::nullopt;
    }
    return ended(handleOf(process));
}

ProcessStatus waitProcess(BackgroundProcess process) {
    ::WaitForSingleObject(handleOf(process), INFINITE);
    return ended(handleOf(process));
}

void stopProcess(BackgroundProcess process) {
    ::TerminateProcess(handleOf(process), 1);
    ::WaitForSingleObject(handleOf(process), INFINITE);
    ::CloseHandle(handleOf(process));
}

}  // namespace tembrel::platform
