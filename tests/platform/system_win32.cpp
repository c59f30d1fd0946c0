#include <windows.h>

#include "common/utf16.h"
#include "platform/program_folder.h"
#include "system.h"

namespace tembrel::testing {

namespace {

// The test's own names and values are valid UTF-8.
std::wstring wide(const std::string& utf8) {
    return common::toWide(utf8).value();
}

}  // namespace

void setVariable(const std::string& name, const std::string& value) {
    // The process's own block, which a started program inherits.
    ::SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

void unsetVariable(const std::string& name) {
    ::SetEnvironmentVariableW(wide(name).c_str(), nullptr);
}

std::string fakeCodecPath() {
    // The build's own path is a path of the build machine; the tests run under Windows
    // names, so the fake codec is found from our own folder, as the program finds its codec.
    const std::string ours = platform::programFolder();
    return ours.substr(0, ours.find_last_of('\\', ours.size() - 2) + 1) +
           "fake_codec\\fake_codec.exe";
}

std::string poolClientPath() {
    return platform::programFolder() + "pool_client.exe";
}

std::string codecPath() {
    // The build's bin\, two folders up from tests\platform\.
    std::string folder = platform::programFolder();
    for (int up = 0; up < 2; ++up) {
        folder = folder.substr(0, folder.find_last_of('\\', folder.size() - 2) + 1);
    }
    return folder + "bin\\codec.exe";
}

PathStyle nativeStyle() {
    PathStyle style = PathStyle::windows();
    style.codecName = "fake_codec.exe";
    return style;
}

std::string bareProgramName() {
    return "cmd.exe";
}

OneCore::OneCore() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) {
        return;
    }
    // The lowest core of the mask.
    if (!::SetProcessAffinityMask(::GetCurrentProcess(), process & (~process + 1))) {
        return;
    }
    m_restore = [process] { ::SetProcessAffinityMask(::GetCurrentProcess(), process); };
}

void waitUntilEnded(platform::BackgroundProcess process) {
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(process.id), INFINITE);
}

}  // namespace tembrel::testing
