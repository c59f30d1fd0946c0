// What only POSIX has: signals, descriptors, execute permission.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include "process_fixture.h"

namespace tembrel::platform {
namespace {

using test::readBytes;

TEST_F(ProcessTest, DeathBySignalIsReported) {
    for (const auto& [behaviour, signal] :
         {std::pair{"crash", SIGABRT}, {"kill", SIGKILL}, {"partial", SIGKILL}}) {
        const auto status = runFake(behaviour);
        ASSERT_TRUE(status) << behaviour;
        EXPECT_TRUE(status->signalled) << behaviour;
        EXPECT_EQ(status->code, signal) << behaviour;
    }
}

TEST_F(ProcessTest, FileWithoutExecutePermissionCannotStart) {
    const std::string notExecutable = dir.write("codec", "#!/bin/sh\nexit 0\n");
    ::chmod(notExecutable.c_str(), 0644);
    EXPECT_FALSE(runProcess(notExecutable, {"a", "b"}));
}

TEST_F(ProcessTest, NoDescriptorOfOursIsInherited) {
    // Opened without O_CLOEXEC on purpose, as a careless library would.
    const int leaked = ::open(input.c_str(), O_RDONLY);
    ASSERT_GE(leaked, 3);
    const auto status = runFake("fds");
    ::close(leaked);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(readBytes(dir / "out.wav"), "0\n1\n2\n");
}

extern "C" void ignoreAlarm(int) {}

TEST_F(ProcessTest, WaitingSurvivesInterruptingSignals) {
    struct sigaction action {};
    action.sa_handler = ignoreAlarm;  // no SA_RESTART: waitpid fails with EINTR
    struct sigaction previous {};
    ::sigaction(SIGALRM, &action, &previous);
    itimerval every10ms{{0, 10000}, {0, 10000}};
    ::setitimer(ITIMER_REAL, &every10ms, nullptr);

    const auto status = runFake("sleep:200");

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
