#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "codec/encode/parallel_encoder.h"
#include "tests/codec/codec_support.h"

namespace tembrel::test {
namespace {

// A segment of the real layout, in sample frames.
sf_count_t segmentSamples() {
    return segmentLayout(Mp3StreamSettings{}).segmentFrames * sf_count_t{1152};
}

// On the command line: the environment's count stops at the cores this machine has.
RunResult encode(const std::string& in, const std::string& out, int threads) {
    return runCodec({"--threads", std::to_string(threads), "-q", "9", "-b", "128", in, out});
}

// Decodes with both mpg123 and the codec itself; both must hear exactly the input's length.
void expectExactLength(const TempFolder& dir, const std::string& mp3, sf_count_t frames) {
    RunResult tool = run({"mpg123", "-q", "-w", dir.file("mpg123.wav"), mp3});
    EXPECT_EQ(tool.exitCode, 0);
    EXPECT_EQ(tool.err, "") << "mpg123 warned";
    EXPECT_EQ(readAudio(dir.file("mpg123.wav")).frames(), frames);
    RunResult ours = runCodec({"--decode", mp3, dir.file("codec.wav")});
    EXPECT_EQ(ours.exitCode, 0);
    EXPECT_EQ(ours.err, "");
    EXPECT_EQ(readAudio(dir.file("codec.wav")).frames(), frames);
}

struct LengthCase {
    const char* name;
    int segments;  // whole segments
    int extra;     // samples past them
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

class SegmentBoundary : public ::testing::TestWithParam<LengthCase> {};

// Around the length where an input is first cut, and around a later segment's end.
TEST_P(SegmentBoundary, DecodesToTheInputsLength) {
    const LengthCase& c = GetParam();
    TempFolder dir;
    sf_count_t frames = c.segments * segmentSamples() + c.extra;
    writeWav(dir.file("in.wav"), WavParams{.frames = frames, .signal = Signal::Noise});
    RunResult result = encode(dir.file("in.wav"), dir.file("out.mp3"), 4);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expectExactLength(dir, dir.file("out.mp3"), frames);
}

INSTANTIATE_TEST_SUITE_P(Codec, SegmentBoundary,
                         ::testing::Values(LengthCase{"TwoSegmentsLessOne", 2, -1},
                                           LengthCase{"TwoSegments", 2, 0},
                                           LengthCase{"TwoSegmentsAndOne", 2, 1},
                                           LengthCase{"ThreeSegmentsLessOne", 3, -1},
                                           LengthCase{"ThreeSegments", 3, 0},
                                           LengthCase{"ThreeSegmentsAndOne", 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The thread count, from the environment or the command line, changes no byte; mono and
// stereo alike.
TEST(SegmentedEncode, TheSameBytesWithOneTwoThreeAndEightThreads) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        TempFolder dir;
        sf_count_t frames = 2 * segmentSamples() + 5000;
        writeWav(dir.file("in.wav"), WavParams{.channels = channels, .frames = frames});
        ASSERT_EQ(encode(dir.file("in.wav"), dir.file("1.mp3"), 1).exitCode, 0);
        std::string one = readBytes(dir.file("1.mp3"));
        for (int threads : {2, 3, 8}) {
            ASSERT_EQ(encode(dir.file("in.wav"), dir.file("n.mp3"), threads).exitCode, 0);
            EXPECT_TRUE(readBytes(dir.file("n.mp3")) == one) << threads << " threads";
        }
        RunResult environment = run({"env", "TEMBREL_CODEC_THREADS=3", CODEC_PATH, "-q", "9", "-b",
                                     "128", dir.file("in.wav"), dir.file("t.mp3")});
        ASSERT_EQ(environment.exitCode, 0) << environment.err;
        EXPECT_TRUE(readBytes(dir.file("t.mp3")) == one);
        expectExactLength(dir, dir.file("1.mp3"), frames);
    }
}

// A long WAV cut short is encoded as far as it goes, with the warning, in segments too.
TEST(SegmentedEncode, ALongWavCutShortEncodesWhatItHoldsAndWarns) {
    TempFolder dir;
    writeWav(dir.file("whole.wav"), WavParams{.frames = 4 * segmentSamples()});
    std::string whole = readBytes(dir.file("whole.wav"));
    const sf_count_t kept = 2 * segmentSamples() + 777;
    writeBytes(dir.file("cut.wav"), whole.substr(0, 44 + static_cast<size_t>(kept) * 4));
    RunResult result = encode(dir.file("cut.wav"), dir.file("out.mp3"), 3);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.rfind("codec: " + dir.file("cut.wav") + ": warning: ", 0), 0u)
        << result.err;
    expectExactLength(dir, dir.file("out.mp3"), kept);
}

// Each segment reads its own samples, and makes of them what one encoder would be given: a
// float WAV out of range, with NaN and infinities, encodes as its sanitised copy does.
TEST(SegmentedEncode, FloatSamplesOutOfRangeEncodeAsTheirClippedCopy) {
    TempFolder dir;
    const sf_count_t frames = 2 * segmentSamples() + 5000;
    std::vector<float> wild(static_cast<size_t>(frames * 2));
    for (size_t i = 0; i < wild.size(); ++i) {
        wild[i] = static_cast<float>(1.7 * std::sin(static_cast<double>(i) * 0.01));
    }
    // In the first segment, past a join and in the last one.
    for (sf_count_t at : {sf_count_t{1000}, segmentSamples() + 7, 2 * segmentSamples() + 100}) {
        wild[static_cast<size_t>(at * 2)] = std::numeric_limits<float>::quiet_NaN();
        wild[static_cast<size_t>(at * 2 + 3)] = std::numeric_limits<float>::infinity();
    }
    std::vector<float> clipped(wild);
    for (float& v : clipped) {
        v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
    for (const auto& [name, samples] : {std::pair{"wild.wav", &wild}, {"clipped.wav", &clipped}}) {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(dir.file(name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(sf_writef_float(file, samples->data(), frames), frames);
        sf_close(file);
    }
    ASSERT_EQ(encode(dir.file("wild.wav"), dir.file("wild.mp3"), 3).exitCode, 0);
    ASSERT_EQ(encode(dir.file("clipped.wav"), dir.file("clipped.mp3"), 3).exitCode, 0);
    EXPECT_TRUE(readBytes(dir.file("wild.mp3")) == readBytes(dir.file("clipped.mp3")));
    expectExactLength(dir, dir.file("wild.mp3"), frames);
}

}  // namespace
}  // namespace tembrel::test
