#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "conversion/codec_calls.h"

#include "process_fixture.h"

namespace tembrel::platform {
namespace {

using test::readBytes;
using testing::readLog;
using Args = std::vector<std::string>;

// On Windows these go through one command-line text and back, which is where blanks, quotes
// and backslashes before a quote get lost.
TEST_F(ProcessTest, EveryArgumentArrivesWhole) {
    const Args arguments{"-q",
                         "2",
                         "--decode",
                         dir / "My Music/it's \"quoted\" & $HOME *.mp3",
                         "-starts-with-dash",
                         "line one\nline two\ttabbed\\back",
                         "",
                         "C:\\Folder with blank\\",
                         "C:\\no-blank\\",
                         "a\\\\\"b\\\"",
                         "\"",
                         "\xC3\xA4\xC3\xB6\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC.wav",
                         "\xC4\xB2sselmeer \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC.wav",
                         dir / "out.wav"};
    const auto status = runProcess(fakeCodec, arguments);
    ASSERT_TRUE(status);
    const auto calls = readLog(dir / "log");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], arguments);
}

// The form the window uses: on Windows the command-line text that the core built.
TEST_F(ProcessTest, CodecCallsOfTheCoreArriveWhole) {
    const std::string unusual = "\xC4\xB2sselmeer \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC";
    dir.makeFolder("My Music");
    dir.makeFolder(unusual);
    const std::string source =
        dir.write("My Music" + std::string(1, test::kSeparator) + unusual + ".mp3", "tune");
    const std::string outputFolder = dir / unusual + test::kSeparator;
    const std::string programFolder = fakeCodec.substr(0, fakeCodec.rfind(test::kSeparator) + 1);
    const PathStyle style = testing::nativeStyle();

    const CodecCall decode = mp3ToWavCall(programFolder, source, outputFolder, style);
    const CodecCall encode =
        encodeStepCall(programFolder, source, outputFolder, {2, 128}, style, unusual + ".wav");
    for (const CodecCall& call : {decode, encode}) {
        const auto status = runCodec(call);
        ASSERT_TRUE(status) << call.commandLine;
        EXPECT_EQ(status->code, 0) << call.commandLine;
    }
    const auto calls = readLog(dir / "log");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], decode.arguments);
    EXPECT_EQ(calls[1], encode.arguments);
    EXPECT_EQ(readBytes(outputFolder + unusual + ".wav"), "tune");
    EXPECT_EQ(readBytes(outputFolder + unusual + ".mp3"), "tune");
}

TEST_F(ProcessTest, ExitZeroWithOutput) {
    const auto status = runFake("ok");
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(readBytes(dir / "out.wav"), "some audio");
}

TEST_F(ProcessTest, ExitStatusIsRead) {
    for (const auto& [behaviour, code] :
         {std::pair{"fail", 1}, {"exit:7", 7}, {"exit:0", 0}, {"exit:255", 255}}) {
        const auto status = runFake(behaviour);
        ASSERT_TRUE(status) << behaviour;
        EXPECT_FALSE(status->signalled) << behaviour;
        EXPECT_EQ(status->code, code) << behaviour;
    }
    EXPECT_FALSE(dir.exists("out.wav"));
}

TEST_F(ProcessTest, ProgramThatCannotStartGivesNothing) {
    EXPECT_FALSE(runProcess(dir / "no-such-codec", {"a", "b"}));
    EXPECT_FALSE(runProcess(dir / "no-such-folder" + test::kSeparator + "codec", {"a", "b"}));
    // No search along PATH: a bare name is not found.
    EXPECT_FALSE(runProcess(testing::bareProgramName(), {}));
    EXPECT_FALSE(dir.exists("log"));
}

TEST_F(ProcessTest, StartsInOurCurrentFolder) {
    const auto current = std::filesystem::current_path();
    std::filesystem::current_path(test::nativePath(dir.path()));
    const auto status = runFake("cwd");
    std::filesystem::current_path(current);
    ASSERT_TRUE(status);
    const auto canonical = std::filesystem::canonical(test::nativePath(dir.path()));
    EXPECT_EQ(readBytes(dir / "out.wav"), test::utf8Path(canonical) + "\n");
}

// Work ahead starts codecs without waiting, looks at them, waits for them or stops them.
TEST_F(ProcessTest, ABackgroundCodecIsPolledWaitedForOrStopped) {
    const auto call = [&](const std::string& output) {
        return withPaths(CodecCall{fakeCodec, {"--decode", "", ""}, "", ""}, input, dir / output);
    };
    testing::setVariable("FAKE_CODEC_DEFAULT", "sleep:300");
    const auto slow = startCodec(call("slow.wav"));
    ASSERT_TRUE(slow);
    EXPECT_FALSE(pollProcess(*slow));  // still asleep
    const ProcessStatus slowEnd = waitProcess(*slow);
    EXPECT_FALSE(slowEnd.signalled);
    EXPECT_EQ(slowEnd.code, 0);
    EXPECT_EQ(readBytes(dir / "slow.wav"), "some audio");

    testing::setVariable("FAKE_CODEC_DEFAULT", "fail");
    const auto failing = startCodec(call("failed.wav"));
    ASSERT_TRUE(failing);
    std::optional<ProcessStatus> failed;
    while (!(failed = pollProcess(*failing))) {
    }
    EXPECT_EQ(failed->code, 1);

    testing::setVariable("FAKE_CODEC_DEFAULT", "sleep:60000");
    const auto endless = startCodec(call("never.wav"));
    ASSERT_TRUE(endless);
    stopProcess(*endless);
    EXPECT_FALSE(dir.exists("never.wav"));

    EXPECT_FALSE(startCodec(withPaths(
        CodecCall{dir / "no-such-codec", {"--decode", "", ""}, "", ""}, input, dir / "x.wav")));
}

// The thread count reaches the codec through its environment only, in place of any value the
// window inherited, with the rest of the environment kept (the fake logs through it).
TEST_F(ProcessTest, TheThreadCountGoesIntoTheCodecsEnvironment) {
    testing::setVariable("FAKE_CODEC_THREADS_LOG", dir / "threads");
    testing::setVariable("TEMBREL_CODEC_THREADS", "77");
    CodecCall call =
        withPaths(CodecCall{fakeCodec, {"--decode", "", ""}, "", ""}, input, dir / "out.wav");
    ASSERT_TRUE(runCodec(call));
    call.threads = 3;
    ASSERT_TRUE(runCodec(call));
    call.threads = 5;
    const auto background = startCodec(call);
    ASSERT_TRUE(background);
    waitProcess(*background);
    testing::unsetVariable("TEMBREL_CODEC_THREADS");
    testing::unsetVariable("FAKE_CODEC_THREADS_LOG");
    EXPECT_EQ(readBytes(dir / "threads"), "77\n3\n5\n");
    EXPECT_EQ(readLog(dir / "log").size(), 3u);
}

}  // namespace
}  // namespace tembrel::platform
