// What only Windows has: exit codes of 32 bits instead of signals, names of variables in any
// letter case, handle inheritance, the executable format check.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/utf16.h"
#include "platform/program_folder.h"
#include "process_fixture.h"

namespace tembrel::platform {
namespace {

using test::readBytes;

TEST_F(ProcessTest, EveryEndIsAnExitCode) {
    // All 32 bits have to come through: cut to one byte, 256 would read as 0 and 259 as 3.
    // 0xC000013A is too large for an int, so the cast gives -1073741510, which has the same bits.
    for (const auto& [behaviour, code] :
         {std::pair{"exit:259", 259},  // STILL_ACTIVE: a wait that returned early would show it
          {"exit:256", 256},
          {"crash", 3},  // abort() in the C runtime
          {"kill", static_cast<int>(0xC000013A)},
          {"partial", static_cast<int>(0xC000013A)}}) {
        const auto status = runFake(behaviour);
        ASSERT_TRUE(status) << behaviour;
        EXPECT_FALSE(status->signalled) << behaviour;
        EXPECT_EQ(status->code, code) << behaviour;
    }
}

TEST_F(ProcessTest, WaitsForTheEnd) {
    const auto status = runFake("sleep:300");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(readBytes(dir / "out.wav"), "some audio");
}

// Windows knows one variable under every spelling of its name: an added one replaces ours
// however either is spelt, or the program would see two and take the first.
TEST_F(ProcessTest, AnAddedVariableReplacesOursUnderAnySpelling) {
    testing::setVariable("Tembrel_Test_Spelt", "ours");
    testing::setVariable("FAKE_CODEC_DEFAULT", "env:TEMBREL_TEST_SPELT");
    const auto status = runCommand(Command{
        fakeCodec, {"--decode", input, dir / "out.wav"}, {}, {{"tembrel_test_SPELT", "5"}}});
    testing::unsetVariable("Tembrel_Test_Spelt");
    ASSERT_TRUE(status);
    EXPECT_EQ(readBytes(dir / "out.wav"), "5\n");
}

TEST_F(ProcessTest, NoHandleOfOursIsInherited) {
    const std::string secret = dir.write("secret", "leaked");
    // TRUE makes the handle inheritable, so only the way the codec is started can keep it out of
    // the child.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE handle = ::CreateFileW(test::nativePath(secret).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ, &inheritable, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const std::string number = std::to_string(reinterpret_cast<std::uintptr_t>(handle));
    testing::setVariable("FAKE_CODEC_HANDLE", number);
    const auto status = runFake("fds");
    testing::unsetVariable("FAKE_CODEC_HANDLE");
    ::CloseHandle(handle);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    // The text ends at the colon: nothing of the file's content may follow.
    EXPECT_EQ(readBytes(dir / "out.wav"), "handle " + number + ":\n");
}

TEST_F(ProcessTest, FileThatIsNoProgramCannotStart) {
    EXPECT_FALSE(runCommand({dir.write("codec.exe", "not a program"), {"a", "b"}, {}, {}}));
    // No ".exe" is guessed for a name without it.
    EXPECT_FALSE(runCommand({fakeCodec.substr(0, fakeCodec.size() - 4), {"a", "b"}, {}, {}}));
    EXPECT_FALSE(dir.exists("log"));
}

TEST_F(ProcessTest, ACodecEndsWithTheProcessThatStartedItHoweverItEnds) {
    testing::setVariable("FAKE_CODEC_DEFAULT", "sleep:60000");
    const std::string holder = programFolder() + "codec_holder.exe";
    const std::string pidFile = dir / "pid";
    std::wstring line = L"\"" + *common::toWide(holder) + L"\" \"" + *common::toWide(fakeCodec) +
                        L"\" \"" + *common::toWide(input) + L"\" \"" +
                        *common::toWide(dir / "out.wav") + L"\" \"" + *common::toWide(pidFile) +
                        L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION window{};
    ASSERT_TRUE(::CreateProcessW(common::toWide(holder)->c_str(), line.data(), nullptr, nullptr,
                                 FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &window));
    ::CloseHandle(window.hThread);
    for (int tries = 0; tries < 1500 && !std::filesystem::exists(test::nativePath(pidFile));
         ++tries) {
        ASSERT_EQ(::WaitForSingleObject(window.hProcess, 20), WAIT_TIMEOUT) << "it ended";
    }
    DWORD id = 0;
    std::ifstream(test::nativePath(pidFile)) >> id;
    ASSERT_NE(id, 0u);
    const HANDLE codec = ::OpenProcess(SYNCHRONIZE, FALSE, id);
    ASSERT_NE(codec, nullptr);

    // Killed, as a window may be: nothing of ours runs to stop the codec.
    ::TerminateProcess(window.hProcess, 9);
    ::WaitForSingleObject(window.hProcess, INFINITE);
    ::CloseHandle(window.hProcess);
    // Well before the minute the codec would sleep.
    EXPECT_EQ(::WaitForSingleObject(codec, 20000), WAIT_OBJECT_0);
    ::CloseHandle(codec);
    testing::unsetVariable("FAKE_CODEC_DEFAULT");
    EXPECT_FALSE(dir.exists("out.wav"));
}

}  // namespace
}  // namespace tembrel::platform
