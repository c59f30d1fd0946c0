// What only POSIX has: signals, descriptors, execute permission.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "process_fixture.h"

namespace tembrel::platform {
namespace {

using test::readBytes;

TEST_F(ProcessTest, DeathBySignalIsReported) {
    // "partial" writes half of the output and then kills itself, so it ends by the same signal as
    // "kill".
    for (const auto& [behaviour, signal] :
         {std::pair{"crash", SIGABRT}, {"kill", SIGKILL}, {"partial", SIGKILL}}) {
        const auto status = runFake(behaviour);
        ASSERT_TRUE(status) << behaviour;
        EXPECT_TRUE(status->signalled) << behaviour;
        // After a death by signal the code is the signal's number, not an exit status.
        EXPECT_EQ(status->code, signal) << behaviour;
    }
}

TEST_F(ProcessTest, FileWithoutExecutePermissionCannotStart) {
    const std::string notExecutable = dir.write("codec", "#!/bin/sh\nexit 0\n");
    ::chmod(notExecutable.c_str(), 0644);
    // A program that cannot be executed yields no status at all, which keeps it apart from one
    // that ran and failed.
    EXPECT_FALSE(runCommand({notExecutable, {"a", "b"}, {}, {}}));
}

TEST_F(ProcessTest, NoDescriptorOfOursIsInherited) {
    // Opened without O_CLOEXEC on purpose, as a careless library would.
    const int leaked = ::open(input.c_str(), O_RDONLY);
    // 0 to 2 are the standard streams. A lower number would hide among the three descriptors
    // expected below.
    ASSERT_GE(leaked, 3);
    const auto status = runFake("fds");
    ::close(leaked);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(readBytes(dir / "out.wav"), "0\n1\n2\n");
}

TEST_F(ProcessTest, ACodecEndsWithTheProcessThatStartedItHoweverItEnds) {
    // The codec, orphaned, comes to us: its end is an event to wait for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // A minute is far longer than the test needs, so the codec does not end by itself first.
    testing::setVariable("FAKE_CODEC_DEFAULT", "sleep:60000");
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t window = ::fork();
    ASSERT_GE(window, 0);
    if (window == 0) {
        const auto codec =
            startCommand(Command{fakeCodec, {"--decode", input, dir / "out.wav"}, {}, {}});
        // 0 tells the parent that the start failed; its check for an id above 0 then fails the
        // test.
        const pid_t id = codec ? static_cast<pid_t>(codec->id) : 0;
        (void)!::write(channel[1], &id, sizeof id);
        // Killed, as a window may be: nothing of ours runs to stop the codec.
        ::kill(::getpid(), SIGKILL);
    }
    ::close(channel[1]);
    pid_t codec = 0;
    // Our copy of the write end is closed by now, so a child that dies before writing gives an end
    // of file here instead of a read that blocks forever.
    ASSERT_EQ(::read(channel[0], &codec, sizeof codec), static_cast<ssize_t>(sizeof codec));
    ::close(channel[0]);
    ASSERT_GT(codec, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(window, &status, 0), window);
    // The window is collected first: only its death makes the codec our child, and waitpid accepts
    // only children.
    ASSERT_EQ(::waitpid(codec, &status, 0), codec);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The window died of SIGKILL, so SIGTERM shows that the codec got a signal of its own.
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

// The handler has to exist although it does nothing: an ignored signal would not interrupt the
// wait, and the default action would end the test program.
extern "C" void ignoreAlarm(int) {}

TEST_F(ProcessTest, WaitingSurvivesInterruptingSignals) {
    struct sigaction action {};
    action.sa_handler = ignoreAlarm;  // no SA_RESTART: waitpid fails with EINTR
    struct sigaction previous {};
    ::sigaction(SIGALRM, &action, &previous);
    // First after 10 ms, then every 10 ms: about twenty signals during the codec's 200 ms.
    itimerval every10ms{{0, 10000}, {0, 10000}};
    ::setitimer(ITIMER_REAL, &every10ms, nullptr);

    const auto status = runFake("sleep:200");

    // The timer stops before the old handler returns, or a late alarm could meet the default
    // action and end the tests.
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(readBytes(dir / "out.wav"), "some audio");
}

}  // namespace
}  // namespace tembrel::platform
