#include <windows.h>

#include "platform/program_folder.h"
#include "system.h"

namespace tembrel::testing {

namespace {

std::wstring wide(const std::string& utf8) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
    return text;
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

PathStyle nativeStyle() {
    PathStyle style = PathStyle::windows();
    style.codecName = "fake_codec.exe";
    return style;
}

std::string bareProgramName() {
    return "cmd.exe";
}

}  // namespace tembrel::testing
