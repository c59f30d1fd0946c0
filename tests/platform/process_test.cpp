/*
 * Starts the fake codec as a real child process and judges the outcome by the returned status, the
 * arguments in its log and the bytes of its output file. runCommand covers start and wait in one
 * call, while startCommand leaves the process to pollProcess, waitProcess or stopProcess. An empty
 * result means that the program did not start; one that ran and failed still gives a status. The
 * fake reads its behaviour from the environment it inherits, so a test has to set that before the
 * start.
 */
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
    // The empty argument must survive as an empty field, and the backslash runs before a quote or
    // at the end must keep their length. The last two entries stand where the fake expects its
    // input and output.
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
    // The input named here is never created, so the fake reports a failure. That does not matter:
    // it logs its arguments before it reads anything, and the test asks only that it started.
    const auto status = runCommand({fakeCodec, arguments, {}, {}});
    ASSERT_TRUE(status);
    const auto calls = readLog(dir / "log");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], arguments);
}

// The form the window uses: on Windows the command-line text that the core built.
TEST_F(ProcessTest, CodecCallsOfTheCoreArriveWhole) {
    // Fills in both forms of the same call, the argument list and the command-line text, so one
    // helper serves each system.
    const auto commandOf = [](const CodecCall& call) {
        return Command{call.program, codecArguments(call), codecCommandLine(call), {}};
    };
    const std::string unusual = "\xC4\xB2sselmeer \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC";
    dir.makeFolder("My Music");
    dir.makeFolder(unusual);
    const std::string source =
        dir.write("My Music" + std::string(1, test::kSeparator) + unusual + ".mp3", "tune");
    const std::string outputFolder = dir / unusual + test::kSeparator;
    // Keeps the last separator, since the program name is appended to the folder: "/t/codec" has
    // it at index 2, and the first 3 characters give "/t/".
    const std::string programFolder = fakeCodec.substr(0, fakeCodec.rfind(test::kSeparator) + 1);
    const PathStyle style = testing::nativeStyle();

    const CodecCall decode = mp3ToWavCall(programFolder, source, outputFolder, style);
    const CodecCall encode =
        encodeStepCall(programFolder, source, outputFolder, {2, 128}, style, unusual + ".wav");
    for (const CodecCall& call : {decode, encode}) {
        const auto status = runCommand(commandOf(call));
        ASSERT_TRUE(status) << codecCommandLine(call);
        EXPECT_EQ(status->code, 0) << codecCommandLine(call);
    }
    const auto calls = readLog(dir / "log");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], codecArguments(decode));
    EXPECT_EQ(calls[1], codecArguments(encode));
    // The fake copies its input unchanged, so the source's text in both files shows that the
    // unusual names also worked as paths and not only as logged text.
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
    // "exit:0" reports success without writing a file, which shows that the status is passed on
    // whether or not there is output. 255 is the largest exit status that POSIX hands to a waiting
    // parent.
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
    EXPECT_FALSE(runCommand({dir / "no-such-codec", {"a", "b"}, {}, {}}));
    EXPECT_FALSE(
        runCommand({dir / "no-such-folder" + test::kSeparator + "codec", {"a", "b"}, {}, {}}));
    // No search along PATH: a bare name is not found.
    EXPECT_FALSE(runCommand({testing::bareProgramName(), {}, {}, {}}));
    // The fake logs before it does anything else, so a missing log proves that none of these
    // attempts ran it.
    EXPECT_FALSE(dir.exists("log"));
}

TEST_F(ProcessTest, StartsInOurCurrentFolder) {
    const auto current = std::filesystem::current_path();
    std::filesystem::current_path(test::nativePath(dir.path()));
    const auto status = runFake("cwd");
    // Restored before the first assertion, because a failed one leaves the test at once and later
    // tests would then start in a folder that is gone.
    std::filesystem::current_path(current);
    ASSERT_TRUE(status);
    // The system may report the folder with its links resolved, so the expected path is resolved
    // as well.
    const auto canonical = std::filesystem::canonical(test::nativePath(dir.path()));
    EXPECT_EQ(readBytes(dir / "out.wav"), test::utf8Path(canonical) + "\n");
}

// Work ahead starts codecs without waiting, looks at them, waits for them or stops them.
TEST_F(ProcessTest, ABackgroundCodecIsPolledWaitedForOrStopped) {
    const auto decode = [&](const std::string& output) {
        return Command{fakeCodec, {"--decode", input, dir / output}, {}, {}};
    };
    // It waits for a file that only appears once it has been polled.
    testing::setVariable("FAKE_CODEC_DEFAULT", "await:" + (dir / "go"));
    const auto held = startCommand(decode("held.wav"));
    ASSERT_TRUE(held);
    // The codec cannot have ended, as "go" does not exist yet, so an empty poll means still
    // running and not failed.
    EXPECT_FALSE(pollProcess(*held));
    // The fake looks for this file every 5 ms and then behaves as "ok", copying the input.
    dir.write("go", "");
    const ProcessStatus heldEnd = waitProcess(*held);
    EXPECT_FALSE(heldEnd.signalled);
    EXPECT_EQ(heldEnd.code, 0);
    EXPECT_EQ(readBytes(dir / "held.wav"), "some audio");

    testing::setVariable("FAKE_CODEC_DEFAULT", "fail");
    const auto failing = startCommand(decode("failed.wav"));
    ASSERT_TRUE(failing);
    testing::waitUntilEnded(*failing);  // leaves it for the poll to collect
    // The first poll after the end hands over the exit status, so no separate wait is needed.
    const std::optional<ProcessStatus> failed = pollProcess(*failing);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, 1);

    testing::setVariable("FAKE_CODEC_DEFAULT", "sleep:60000");
    const auto endless = startCommand(decode("never.wav"));
    ASSERT_TRUE(endless);
    // Without the stop the codec would sleep for a minute and then write its output. It writes
    // only after sleeping, so the missing file shows that it was ended in time.
    stopProcess(*endless);
    EXPECT_FALSE(dir.exists("never.wav"));

    // A failed start is known at once here too, not only at a later poll or wait.
    EXPECT_FALSE(
        startCommand(Command{dir / "no-such-codec", {"--decode", input, dir / "x.wav"}, {}, {}}));
}

// What a command adds to the environment replaces what we hold under those names, and the rest
// of our environment is kept.
TEST_F(ProcessTest, AddedVariablesReplaceOursInTheProgramsEnvironment) {
    testing::setVariable("TEMBREL_TEST_REPLACED", "ours");
    testing::setVariable("TEMBREL_TEST_KEPT", "kept");
    // Has the fake write the named variable to out.wav, or "-" if it is unset or empty, and
    // returns that text with its newline. Both ways of starting are covered by the flag.
    const auto valueSeen = [&](const std::string& name, std::vector<EnvironmentVariable> added,
                               bool inBackground) {
        testing::setVariable("FAKE_CODEC_DEFAULT", "env:" + name);
        const Command command{fakeCodec, {"--decode", input, dir / "out.wav"}, {}, added};
        if (inBackground) {
            const auto process = startCommand(command);
            EXPECT_TRUE(process);
            if (process) {
                // The output is read just below, so a background codec has to finish first, or the
                // file could still hold the previous call's value.
                waitProcess(*process);
            }
        } else {
            EXPECT_TRUE(runCommand(command));
        }
        return readBytes(dir / "out.wav");
    };
    const std::vector<EnvironmentVariable> added{{"TEMBREL_TEST_REPLACED", "3"},
                                                 {"TEMBREL_TEST_NEW", "new"}};
    // Each round makes four calls and the log is not cleared between them, so it holds 4 lines
    // after the first round and 8 after the second.
    for (const bool inBackground : {false, true}) {
        // With nothing added, our own value reaches the program; the next call shows the added one
        // taking its place.
        EXPECT_EQ(valueSeen("TEMBREL_TEST_REPLACED", {}, inBackground), "ours\n");
        EXPECT_EQ(valueSeen("TEMBREL_TEST_REPLACED", added, inBackground), "3\n");
        EXPECT_EQ(valueSeen("TEMBREL_TEST_NEW", added, inBackground), "new\n");
        EXPECT_EQ(valueSeen("TEMBREL_TEST_KEPT", added, inBackground), "kept\n");
        // The fake reads its behaviour from our environment, so that is kept too.
        EXPECT_EQ(readLog(dir / "log").size(), inBackground ? 8u : 4u);
    }
    // These were set in the test process itself and would otherwise be inherited by the programs
    // of later tests.
    testing::unsetVariable("TEMBREL_TEST_REPLACED");
    testing::unsetVariable("TEMBREL_TEST_KEPT");
}

}  // namespace
}  // namespace tembrel::platform
