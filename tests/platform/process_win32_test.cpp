// What only Windows has: exit codes of 32 bits instead of signals, handle inheritance, the
// executable format check.
#include <windows.h>

#include <gtest/gtest.h>

#include "process_fixture.h"

namespace tembrel::platform {
namespace {

using test::readBytes;

TEST_F(ProcessTest, EveryEndIsAnExitCode) {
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

TEST_F(ProcessTest, NoHandleOfOursIsInherited) {
    const std::string secret = dir.write("secret", "leaked");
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
    EXPECT_EQ(readBytes(dir / "out.wav"), "handle " + number + ":\n");
}

TEST_F(ProcessTest, FileThatIsNoProgramCannotStart) {
    EXPECT_FALSE(runProcess(dir.write("codec.exe", "not a program"), {"a", "b"}));
    // No ".exe" is guessed for a name without it.
    EXPECT_FALSE(runProcess(fakeCodec.substr(0, fakeCodec.size() - 4), {"a", "b"}));
    EXPECT_FALSE(dir.exists("log"));
}

}  // namespace
}  // namespace tembrel::platform
