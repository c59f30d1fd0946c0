/*
 * Checks how the codec reads its command line, by running the real program and looking at its exit
 * code, its output streams and the files it leaves. A table of malformed argument lists drives one
 * parameterized test, which puts real paths in for placeholders; separate tests cover the help
 * text, paths that look like options and the place of the thread option.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/codec/codec_support.h"

namespace tembrel::test {
namespace {

// Each of these, given an existing WAV as every path-like argument, must write nothing.
struct UsageCase {
    const char* name;
    // "IN" and "OUT" stand for paths that the test fills in; the rest is passed as it is.
    std::vector<std::string> args;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsTwoWithUsageAndWritesNothing) {
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 4410});
    std::vector<std::string> args;
    for (const auto& a : GetParam().args) {
        // IN becomes a readable WAV and OUT a path where nothing exists yet, so the files
        // themselves give no other reason for a refusal.
        args.push_back(a == "IN" ? dir.file("in.wav") : a == "OUT" ? dir.file("out") : a);
    }
    // Taken after the input is written, so any difference is the codec's doing.
    auto before = dir.names();
    RunResult result = runCodec(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("usage: codec --decode IN OUT"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
    EXPECT_EQ(dir.names(), before);
}

// The numbers out of range sit right at the limits: conversion_test.cpp encodes with qualities 0
// and 9 and with 8 and 320 kbit/s, so -1, 10, 7 and 321 are the nearest whole numbers that fail.
INSTANTIATE_TEST_SUITE_P(
    Codec, UsageError,
    ::testing::Values(
        UsageCase{"NoArguments", {}}, UsageCase{"DecodeOnly", {"--decode"}},
        UsageCase{"DecodeOnePath", {"--decode", "IN"}},
        UsageCase{"DecodeThreePaths", {"--decode", "IN", "OUT", "OUT"}},
        UsageCase{"UnknownMode", {"--encode", "IN", "OUT"}},
        UsageCase{"EncodeOnePath", {"-q", "2", "-b", "128", "IN"}},
        UsageCase{"SwappedOptions", {"-b", "128", "-q", "2", "IN", "OUT"}},
        UsageCase{"QualityTooHigh", {"-q", "10", "-b", "128", "IN", "OUT"}},
        UsageCase{"QualityNegative", {"-q", "-1", "-b", "128", "IN", "OUT"}},
        UsageCase{"QualityNotANumber", {"-q", "two", "-b", "128", "IN", "OUT"}},
        UsageCase{"QualityWithBlank", {"-q", "2 ", "-b", "128", "IN", "OUT"}},
        UsageCase{"BitrateTooLow", {"-q", "2", "-b", "7", "IN", "OUT"}},
        UsageCase{"BitrateTooHigh", {"-q", "2", "-b", "321", "IN", "OUT"}},
        UsageCase{"BitrateEmpty", {"-q", "2", "-b", "", "IN", "OUT"}},
        UsageCase{"EmptyOutputPath", {"--decode", "IN", ""}},
        UsageCase{"HelpWithAPath", {"--help", "IN"}},
        UsageCase{"ThreadsZero", {"--threads", "0", "-q", "2", "-b", "128", "IN", "OUT"}},
        UsageCase{"ThreadsNotANumber", {"-t", "many", "--decode", "IN", "OUT"}},
        UsageCase{"ThreadsTwice", {"-t", "2", "-t", "2", "--decode", "IN", "OUT"}},
        UsageCase{"ThreadsWithHelp", {"--threads", "2", "--help"}},
        UsageCase{"ThreadsAtTheEnd", {"-q", "2", "-b", "128", "IN", "OUT", "-t", "2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpPrintsTheUsageOnStandardOutputAndExitsZero) {
    RunResult result = runCodec({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    // Searching backwards from position 0 can match only at the start, so the usage must come
    // first.
    EXPECT_EQ(result.out.rfind("usage: codec --decode IN OUT\n", 0), 0u) << result.out;
    for (const char* topic : {"Exit status: 0", "replaces it only once complete", "warning"}) {
        EXPECT_NE(result.out.find(topic), std::string::npos) << topic;
    }
}

TEST(CommandLine, PathsThatBeginWithADashArePaths) {
    TempFolder dir;
    writeWav(dir.file("-in.wav"), WavParams{.frames = 4410});
    // From inside the folder the names can be passed bare; with the folder in front they would not
    // begin with a dash.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    RunResult encode = runCodec({"-q", "9", "-b", "64", "-in.wav", "-q"});
    // Reads the file named -q that the encoder just wrote and writes one named --decode.
    RunResult decode = runCodec({"--decode", "-q", "--decode"});
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(encode.exitCode, 0) << encode.err;
    EXPECT_EQ(decode.exitCode, 0) << decode.err;
    EXPECT_EQ(readAudio(dir.file("--decode")).info.channels, 2);
}

// --threads before either form; the output does not depend on it (segmented_encode_test.cpp).
TEST(CommandLine, ThreadsGoBeforeEitherForm) {
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 4410});
    RunResult encode = runCodec(
        {"--threads", "3", "-q", "9", "-b", "64", dir.file("in.wav"), dir.file("out.mp3")});
    EXPECT_EQ(encode.exitCode, 0) << encode.err;
    RunResult decode = runCodec({"-t", "1", "--decode", dir.file("out.mp3"), dir.file("out.wav")});
    EXPECT_EQ(decode.exitCode, 0) << decode.err;
    EXPECT_GT(readAudio(dir.file("out.wav")).frames(), 0);
}

}  // namespace
}  // namespace tembrel::test
