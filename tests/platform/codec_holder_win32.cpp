// Stands in for the window in the test of what a killed window leaves: starts one codec the
// way the window does, writes its process id to a file, and waits to be killed.
//   codec_holder.exe CODEC IN OUT PID_FILE
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/utf16.h"
#include "platform/process.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        return 2;
    }
    using tembrel::common::toUtf8;
    const std::string codec = toUtf8(argv[1]);
    const std::string input = toUtf8(argv[2]);
    const std::string output = toUtf8(argv[3]);
    const tembrel::platform::Command command{
        codec,
        {"--decode", input, output},
        "\"" + codec + "\" --decode \"" + input + "\" \"" + output + "\"",
        {}};
    const auto process = tembrel::platform::startCommand(command);
    if (!process) {
        return 3;
    }
    const DWORD id = ::GetProcessId(reinterpret_cast<HANDLE>(process->id));
    // Written under another name first, so that the test never reads half a number.
    const std::wstring pidFile = argv[4];
    {
        std::ofstream out(std::filesystem::path(pidFile + L".new"));
        out << id;
    }
    ::MoveFileW((pidFile + L".new").c_str(), pidFile.c_str());
    ::Sleep(INFINITE);
    return 0;
}
