#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace tembrel::platform {
namespace {

using test::readBytes;
using test::TempFolder;
using Args = std::vector<std::string>;

const std::string kFakeCodec = FAKE_CODEC_PATH;

// Undoes the fake codec's log escapes: one line per call, arguments split at tabs.
std::vector<Args> readLog(const std::string& path) {
    std::vector<Args> calls;
    std::istringstream lines(readBytes(path));
    for (std::string line; std::getline(lines, line);) {
        Args args(1);  // the first argument, filled below
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\t') {
                args.emplace_back();
            } else if (line[i] == '\\' && i + 1 < line.size()) {
                const char c = line[++i];
                args.back() += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
            } else {
                args.back() += line[i];
            }
        }
        calls.push_back(args);
    }
    return calls;
}

class ProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("FAKE_CODEC_LOG", (dir / "log").c_str(), 1);
        ::unsetenv("FAKE_CODEC_PLAN");
        ::unsetenv("FAKE_CODEC_RULES");
        ::unsetenv("FAKE_CODEC_DEFAULT");
        input = dir.write("in.mp3", "some audio");
    }
    std::optional<ProcessStatus> runFake(const std::string& behaviour) {
        ::setenv("FAKE_CODEC_DEFAULT", behaviour.c_str(), 1);
        return runProcess(kFakeCodec, {"--decode", input, dir / "out.wav"});
    }

    TempFolder dir;
    std::string input;
};

TEST_F(ProcessTest, EveryArgumentArrivesWhole) {
    const Args arguments{"-q",
                         "2",
                         "--decode",
                         dir / "My Music/it's \"quoted\" & $HOME *.mp3",
                         "-starts-with-dash",
                         "line one\nline two\ttabbed\\back",
                         "",
                         "\xC3\xA4\xC3\xB6\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC.wav",
                         dir / "out.wav"};
    const auto status = runProcess(kFakeCodec, arguments);
    ASSERT_TRUE(status);
    const auto calls = readLog(dir / "log");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], arguments);
}

TEST_F(ProcessTest, ExitZeroWithOutput) {
    const auto status = runFake("ok");
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(readBytes(dir / "out.wav"), "some audio");
}

TEST_F(ProcessTest, ExitStatusIsRead) {
    for (const auto& [behaviour, code] : {std::pair{"fail", 1}, {"exit:7", 7}, {"exit:0", 0}}) {
        const auto status = runFake(behaviour);
        ASSERT_TRUE(status) << behaviour;
        EXPECT_FALSE(status->signalled) << behaviour;
        EXPECT_EQ(status->code, code) << behaviour;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

TEST_F(ProcessTest, DeathBySignalIsReported) {
    for (const auto& [behaviour, signal] :
         {std::pair{"crash", SIGABRT}, {"kill", SIGKILL}, {"partial", SIGKILL}}) {
        const auto status = runFake(behaviour);
        ASSERT_TRUE(status) << behaviour;
        EXPECT_TRUE(status->signalled) << behaviour;
        EXPECT_EQ(status->code, signal) << behaviour;
    }
}

TEST_F(ProcessTest, ProgramThatCannotStartGivesNothing) {
    EXPECT_FALSE(runProcess(dir / "no-such-codec", {"a", "b"}));
    const std::string notExecutable = dir.write("codec", "#!/bin/sh\nexit 0\n");
    ::chmod(notExecutable.c_str(), 0644);
    EXPECT_FALSE(runProcess(notExecutable, {"a", "b"}));
    // No search along PATH: a bare name is not found.
    EXPECT_FALSE(runProcess("true", {}));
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

TEST_F(ProcessTest, StartsInOurCurrentFolder) {
    const auto current = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto status = runFake("cwd");
    std::filesystem::current_path(current);
    ASSERT_TRUE(status);
    EXPECT_EQ(readBytes(dir / "out.wav"), std::filesystem::canonical(dir.path()).string() + "\n");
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
