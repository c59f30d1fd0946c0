/*
 * Converts sound files with the codec as a child process and holds the results against independent
 * tools: mpg123 plays back what the codec encodes, and lame makes MP3s for it to decode and
 * reference bytes for it to match. A test makes its input in a folder of its own, runs the codec,
 * then checks exit status, messages, length or pitch, as far as they matter to it. lame and mpg123
 * have to be on PATH, since a test that cannot run them fails rather than skips.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tests/codec/codec_support.h"

namespace tembrel::test {
namespace {

// An MPEG-1 Layer III frame holds 1152 samples per channel and an MPEG-2 one 576, so as a
// tolerance this is one frame or two, depending on the rate.
constexpr sf_count_t kMp3Frame = 1152;

// Tells whether an MP3 can carry the rate unchanged. For other rates, such as 96000, the encoder
// has to resample, and the test then compares a scaled length instead of an exact one.
bool isMp3Rate(int rate) {
    for (int r : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
        if (r == rate) {
            return true;
        }
    }
    return false;
}

// One source and the settings to encode it with; quality and bitrate go to -q and -b. A row names
// just the fields of wav that differ from the defaults, so {} is one second of a 440 Hz tone in
// 16-bit stereo at 44100 Hz.
struct EncodeCase {
    const char* name;
    WavParams wav;
    int quality;
    int bitrate;
    // The one warning due after "warning: ", if any.
    const char* warning = nullptr;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Encode : public ::testing::TestWithParam<EncodeCase> {};

// What we encode, an independent decoder plays back at the right length, rate and pitch.
TEST_P(Encode, DecodesWithMpg123ToTheSameLengthAndTone) {
    const EncodeCase& c = GetParam();
    TempFolder dir;
    writeWav(dir.file("in.wav"), c.wav);
    RunResult result = runCodec({"-q", std::to_string(c.quality), "-b", std::to_string(c.bitrate),
                                 dir.file("in.wav"), dir.file("out.mp3")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Standard error is compared whole: it is empty, or holds the expected warning and not a line
    // more.
    EXPECT_EQ(result.err, c.warning == nullptr
                              ? std::string()
                              : "codec: " + dir.file("in.wav") + ": warning: " + c.warning + "\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.wav", "out.mp3"}));

    RunResult mpg123 = run({"mpg123", "-q", "-w", dir.file("back.wav"), dir.file("out.mp3")});
    ASSERT_EQ(mpg123.exitCode, 0) << mpg123.err;
    Audio back = readAudio(dir.file("back.wav"));
    // MP3 has two channels at the most here, so six come back as two while mono stays mono.
    EXPECT_EQ(back.info.channels, std::min(c.wav.channels, 2));
    if (isMp3Rate(c.wav.rate)) {
        EXPECT_EQ(back.info.samplerate, c.wav.rate);
        // The info frame lets the decoder remove the encoder's delay and padding exactly.
        EXPECT_EQ(back.frames(), c.wav.frames);
    } else {
        EXPECT_TRUE(isMp3Rate(back.info.samplerate)) << back.info.samplerate;
        // With 96000 frames at 96000 Hz, a stream at 48000 Hz should give back about 48000 frames,
        // one kMp3Frame more or less.
        double expected = static_cast<double>(c.wav.frames) * back.info.samplerate / c.wav.rate;
        EXPECT_NEAR(static_cast<double>(back.frames()), expected, kMp3Frame);
    }
    if (c.wav.signal == Signal::Tone) {
        for (int channel = 0; channel < back.info.channels; ++channel) {
            // Two per cent of 440 Hz is 8.8 Hz; a crossing missed in a measured half second shifts
            // the result by 1 Hz.
            EXPECT_NEAR(toneFrequency(back, channel), c.wav.frequency, c.wav.frequency * 0.02);
        }
    } else if (c.wav.signal == Signal::Silence) {
        EXPECT_LT(rms(back, 0), 0.001);
    } else {
        // The noise goes in at an RMS of about 0.29; the low bound leaves room for the high
        // frequencies an encoder drops.
        EXPECT_GT(rms(back, 0), 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codec, Encode,
    ::testing::Values(
        EncodeCase{"Pcm16Stereo44k", {}, 2, 128},
        EncodeCase{"Pcm8Mono8k",
                   {.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
                    .rate = 8000,
                    .channels = 1,
                    .frames = 8000,
                    .frequency = 300},
                   9,
                   32},
        EncodeCase{"Pcm24Stereo22k",
                   {.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24, .rate = 22050, .frames = 30000},
                   7,
                   64},
        EncodeCase{"Pcm32Mono48k",
                   {.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32,
                    .rate = 48000,
                    .channels = 1,
                    .frames = 48000,
                    .frequency = 1000},
                   0,
                   192},
        EncodeCase{"FloatStereo44k", {.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT}, 2, 320},
        EncodeCase{
            "DoubleMono44k", {.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE, .channels = 1}, 2, 96},
        EncodeCase{"ExtensibleStereo48k",
                   {.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, .rate = 48000, .frames = 40000},
                   2,
                   128},
        EncodeCase{"Rf64Stereo44k", {.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, 7, 128},
        EncodeCase{"W64Stereo44k", {.format = SF_FORMAT_W64 | SF_FORMAT_PCM_24}, 9, 128},
        EncodeCase{"Resampled96k", {.rate = 96000, .frames = 96000}, 2, 128},
        EncodeCase{"SixChannelsMixedDown",
                   {.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, .channels = 6},
                   2,
                   192},
        EncodeCase{"SilenceStereo", {.signal = Signal::Silence}, 2, 128},
        EncodeCase{"NoiseStereo", {.signal = Signal::Noise}, 2, 128},
        // LAME takes the nearest bitrate that the sample rate allows, and that is said.
        EncodeCase{"BitrateAboveWhatTheRateAllows",
                   {.rate = 8000, .channels = 1, .frames = 8000, .frequency = 300},
                   2,
                   320,
                   "320 kbit/s is not possible at 8000 Hz; using 64 kbit/s"}),
    [](const auto& info) { return std::string(info.param.name); });

// One lame invocation and what its output must decode to. gapless says that the MP3 carries an
// info frame, from which the decoder learns how much delay and padding to remove.
struct DecodeCase {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> lameOptions;
    bool gapless;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Decode : public ::testing::TestWithParam<DecodeCase> {};

// What the reference encoder writes, we decode to the right length, format and pitch.
TEST_P(Decode, DecodesLameOutputToTheSameLengthAndTone) {
    const DecodeCase& c = GetParam();
    TempFolder dir;
    // As many frames as the rate has in a second, so the source lasts one second whatever the
    // rate.
    WavParams params{.rate = c.rate, .channels = c.channels, .frames = c.rate, .frequency = 440};
    writeWav(dir.file("in.wav"), params);
    std::vector<std::string> lame{"lame", "--quiet"};
    lame.insert(lame.end(), c.lameOptions.begin(), c.lameOptions.end());
    lame.insert(lame.end(), {dir.file("in.wav"), dir.file("in.mp3")});
    ASSERT_EQ(run(lame).exitCode, 0);

    RunResult result = runCodec({"--decode", dir.file("in.mp3"), dir.file("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readBytes(dir.file("out.wav")).substr(0, 4), "RIFF");
    Audio out = readAudio(dir.file("out.wav"));
    EXPECT_EQ(out.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(out.info.samplerate, c.rate);
    EXPECT_EQ(out.info.channels, c.channels);
    if (c.gapless) {
        EXPECT_EQ(out.frames(), params.frames);
    } else {
        // Without the info frame the encoder's delay and padding stay in.
        EXPECT_GE(out.frames(), params.frames);
        // The limit is 3456 frames over the source, so 44100 may grow to 47556 and no further.
        EXPECT_LE(out.frames(), params.frames + 3 * kMp3Frame);
    }
    for (int channel = 0; channel < c.channels; ++channel) {
        EXPECT_NEAR(toneFrequency(out, channel), 440, 440 * 0.02);
    }
}

// -V 4 makes a variable bitrate, and -t keeps lame from writing its info frame, which is why that
// row alone is not gapless.
INSTANTIATE_TEST_SUITE_P(
    Codec, Decode,
    ::testing::Values(DecodeCase{"Stereo44k", 44100, 2, {"-b", "128"}, true},
                      DecodeCase{"Mono8k", 8000, 1, {"-b", "32"}, true},
                      DecodeCase{"Stereo22k", 22050, 2, {"-b", "64"}, true},
                      DecodeCase{"Mono48k", 48000, 1, {"-b", "128"}, true},
                      DecodeCase{"VbrStereo44k", 44100, 2, {"-V", "4"}, true},
                      DecodeCase{"WithoutInfoFrame", 44100, 2, {"-b", "128", "-t"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

const std::vector<std::pair<int, std::string>> kStrings{
    {SF_STR_TITLE, "A Title"}, {SF_STR_ARTIST, "Some Artist"}, {SF_STR_ALBUM, "The Album"},
    {SF_STR_DATE, "1999"},     {SF_STR_COMMENT, "a comment"},  {SF_STR_TRACKNUMBER, "7"},
    {SF_STR_GENRE, "Jazz"},
};

void expectStrings(const std::string& wav, const std::vector<std::pair<int, std::string>>& want) {
    for (const auto& [which, text] : want) {
        EXPECT_EQ(readString(wav, which), text) << "string " << which;
    }
}

// Follows the tags in both directions: lame's ID3v2 tag into a.wav, from there into b.mp3 by the
// codec's encoder, and back into c.wav. A failure at a.wav points to decoding, one at c.wav alone
// to the encoding side or to reading its tag.
TEST(Tags, Id3v2FromLameReachTheWavAndSurviveARoundTrip) {
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 11025});
    ASSERT_EQ(run({"lame", "--quiet", "--id3v2-only", "--tt", "A Title", "--ta", "Some Artist",
                   "--tl", "The Album", "--ty", "1999", "--tc", "a comment", "--tn", "7", "--tg",
                   "Jazz", dir.file("in.wav"), dir.file("in.mp3")})
                  .exitCode,
              0);
    ASSERT_EQ(runCodec({"--decode", dir.file("in.mp3"), dir.file("a.wav")}).exitCode, 0);
    expectStrings(dir.file("a.wav"), kStrings);

    // MP3 to MP3 goes through a WAV, as the window does it.
    ASSERT_EQ(runCodec({"-q", "2", "-b", "128", dir.file("a.wav"), dir.file("b.mp3")}).exitCode, 0);
    ASSERT_EQ(runCodec({"--decode", dir.file("b.mp3"), dir.file("c.wav")}).exitCode, 0);
    expectStrings(dir.file("c.wav"), kStrings);
}

// ID3v1 stores the genre as a number and the track as a single byte, so Rock and 12 have to be
// turned back into text. The tag is 128 bytes after the last frame; no warning and the exact
// length show that it is not taken for damaged audio.
TEST(Tags, Id3v1OnlyFieldsReachTheWav) {
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 11025});
    ASSERT_EQ(run({"lame", "--quiet", "--id3v1-only", "--tt", "Old Title", "--ta", "Old Artist",
                   "--tn", "12", "--tg", "Rock", dir.file("in.wav"), dir.file("in.mp3")})
                  .exitCode,
              0);
    RunResult result = runCodec({"--decode", dir.file("in.mp3"), dir.file("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expectStrings(dir.file("out.wav"), {{SF_STR_TITLE, "Old Title"},
                                        {SF_STR_ARTIST, "Old Artist"},
                                        {SF_STR_TRACKNUMBER, "12"},
                                        {SF_STR_GENRE, "Rock"}});
    EXPECT_EQ(readAudio(dir.file("out.wav")).frames(), 11025);
}

// Latin, Cyrillic and Japanese in one title fit no single-byte character set, so the tag has to be
// written in a Unicode encoding.
TEST(Tags, WavStringsBecomeId3v2TagsOutsideLatin1Too) {
    TempFolder dir;
    std::vector<std::pair<int, std::string>> strings{
        {SF_STR_TITLE, "Ünïcödé Жук 日本"}, {SF_STR_ARTIST, "Café"}, {SF_STR_COMMENT, "Über"}};
    writeWav(dir.file("in.wav"), WavParams{.frames = 11025}, strings);
    ASSERT_EQ(runCodec({"-q", "2", "-b", "128", dir.file("in.wav"), dir.file("out.mp3")}).exitCode,
              0);
    ASSERT_EQ(runCodec({"--decode", dir.file("out.mp3"), dir.file("back.wav")}).exitCode, 0);
    expectStrings(dir.file("back.wav"), strings);
    // An independent reader finds the title in the ID3v2 tag; it prints UTF-8 only in such a
    // locale.
    RunResult info = run({"env", "LC_ALL=C.UTF-8", "mpg123", "-t", "-v", dir.file("out.mp3")});
    // -t decodes without playing; both streams are searched, so it does not matter on which one
    // the tag is printed.
    EXPECT_NE((info.out + info.err).find("Ünïcödé Жук 日本"), std::string::npos) << info.err;
}

// 16-bit samples reach libmp3lame as the integers they are, as the lame tool gives them, and an
// untagged source gets no ID3v2 tag: the same bytes as lame's at the same settings (constant
// bitrate, no ReplayGain analysis, which the codec leaves out).
struct LameBytesCase {
    const char* name;
    WavParams wav;
    int quality;
    int bitrate;
};

void PrintTo(const LameBytesCase& c, std::ostream* os) {
    *os << c.name;
}

class SixteenBit : public ::testing::TestWithParam<LameBytesCase> {};

TEST_P(SixteenBit, EncodesToLamesBytes) {
    const LameBytesCase& c = GetParam();
    TempFolder dir;
    writeWav(dir.file("in.wav"), c.wav);
    const std::string q = std::to_string(c.quality);
    const std::string b = std::to_string(c.bitrate);
    RunResult ours = runCodec({"-q", q, "-b", b, dir.file("in.wav"), dir.file("ours.mp3")});
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    RunResult lame = run({"lame", "--quiet", "-q", q, "-b", b, "--cbr", "--noreplaygain",
                          dir.file("in.wav"), dir.file("lame.mp3")});
    ASSERT_EQ(lame.exitCode, 0) << lame.err;
    const std::string mine = readBytes(dir.file("ours.mp3"));
    const std::string theirs = readBytes(dir.file("lame.mp3"));
    EXPECT_EQ(mine.size(), theirs.size());
    // A plain comparison in EXPECT_TRUE keeps two whole MP3s out of the failure message, which
    // gives the offset instead. The four-iterator mismatch stops at the shorter file's end, so
    // unequal sizes are no problem.
    EXPECT_TRUE(mine == theirs)
        << "first difference at byte "
        << std::mismatch(mine.begin(), mine.end(), theirs.begin(), theirs.end()).first -
               mine.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Codec, SixteenBit,
    ::testing::Values(
        LameBytesCase{"StereoToneAtQ2", WavParams{.frames = 3 * 44100}, 2, 128},
        LameBytesCase{"MonoNoiseAtQ7",
                      WavParams{.channels = 1, .frames = 2 * 44100, .signal = Signal::Noise}, 7,
                      64},
        LameBytesCase{"Stereo22kHzAtQ0", WavParams{.rate = 22050, .frames = 2 * 22050}, 0, 96}),
    [](const auto& info) { return std::string(info.param.name); });

// LAME aborts on non-finite or huge samples; a float WAV may hold them.
TEST(Encode, FloatSamplesOutOfRangeAreClippedNotFatal) {
    TempFolder dir;
    SF_INFO info{.frames = 0,
                 .samplerate = 44100,
                 .channels = 1,
                 .format = SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                 .sections = 0,
                 .seekable = 0};
    SNDFILE* file = sf_open(dir.file("in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * i / 44100.0));
    }
    // NaN and infinity are not finite, -3e38 is just inside the range of a float, and 1e30 is far
    // beyond full scale. All four lie before frame 11025, where toneFrequency starts, so the pitch
    // check looks at the audio that follows them, not at the samples themselves.
    samples[1000] = NAN;
    samples[2000] = INFINITY;
    samples[3000] = -3e38f;
    samples[4000] = 1e30f;
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);

    RunResult result = runCodec({"-q", "2", "-b", "128", dir.file("in.wav"), dir.file("out.mp3")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(run({"mpg123", "-q", "-w", dir.file("back.wav"), dir.file("out.mp3")}).exitCode, 0);
    Audio back = readAudio(dir.file("back.wav"));
    EXPECT_EQ(back.frames(), 44100);
    EXPECT_NEAR(toneFrequency(back), 440, 440 * 0.02);
}

// Every rate MP3 carries, at every bitrate of the window's list and the lowest ones, mono and
// stereo: the MP3 decodes to exactly its source's length, also where LAME's info frame does
// not fit into a frame of the stream.
class Gapless : public ::testing::TestWithParam<int> {};

// Encodes a quarter of a second at 17 bitrates, mono and stereo, 34 rounds for a rate. The source
// is written once for a channel count, and the outputs are overwritten from round to round.
TEST_P(Gapless, EveryBitrateDecodesToTheSourceLength) {
    const int rate = GetParam();
    TempFolder dir;
    for (int channels : {1, 2}) {
        writeWav(dir.file("in.wav"),
                 WavParams{.rate = rate, .channels = channels, .frames = rate / 4});
        for (int bitrate :
             {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}) {
            SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(bitrate) +
                         " kbit/s");
            RunResult result = runCodec({"-q", "7", "-b", std::to_string(bitrate),
                                         dir.file("in.wav"), dir.file("out.mp3")});
            // Bitrates a rate does not allow are tried too, such as 320 at 8000 Hz; the codec then
            // warns and takes another, so the message is not checked here.
            ASSERT_EQ(result.exitCode, 0) << result.err;
            ASSERT_EQ(
                run({"mpg123", "-q", "-w", dir.file("back.wav"), dir.file("out.mp3")}).exitCode, 0);
            Audio back = readAudio(dir.file("back.wav"));
            EXPECT_EQ(back.info.samplerate, rate);
            EXPECT_EQ(back.frames(), rate / 4);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codec, Gapless,
                         ::testing::Values(8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100,
                                           48000));

// The input is never replaced by its own conversion, whatever name the output gives it.

struct SamePathCase {
    const char* name;
    bool decode;
    const char* link;  // "": the input's own path; "hard" or "symbolic": a link to it
};

void PrintTo(const SamePathCase& c, std::ostream* os) {
    *os << c.name;
}

class SameFile : public ::testing::TestWithParam<SamePathCase> {};

// Offers the input as its own output, under its path or through a link, for encoding and decoding.
// A link has a different name, so comparing path strings would not find it; the files themselves
// have to be compared.
TEST_P(SameFile, IsRefusedAndLeftAsItWas) {
    const SamePathCase& c = GetParam();
    TempFolder dir;
    writeWav(dir.file("x.wav"), WavParams{.frames = 22050});
    std::string input = dir.file("x.wav");
    if (c.decode) {
        ASSERT_EQ(run({"lame", "--quiet", "-b", "128", input, dir.file("x.mp3")}).exitCode, 0);
        std::filesystem::remove(input);
        input = dir.file("x.mp3");
    }
    std::string output = input;
    if (std::string(c.link) == "hard") {
        output = dir.file("link");
        std::filesystem::create_hard_link(input, output);
    } else if (std::string(c.link) == "symbolic") {
        output = dir.file("link");
        std::filesystem::create_symlink(input, output);
    }
    // Taken after the link is made, so the listing includes it, and a lost link or a leftover
    // temporary file makes a difference.
    const std::string before = readBytes(input);
    auto names = dir.names();
    std::vector<std::string> args{"-q", "2", "-b", "128", input, output};
    if (c.decode) {
        args = {"--decode", input, output};
    }
    RunResult result = runCodec(args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "codec: " + output + ": input and output are the same file\n");
    EXPECT_EQ(readBytes(input), before);
    EXPECT_EQ(dir.names(), names);
    // A symbolic link must remain one: a regular file put in its place would leave the input
    // intact but still destroy the link.
    EXPECT_EQ(std::filesystem::is_symlink(output), std::string(c.link) == "symbolic");
}

INSTANTIATE_TEST_SUITE_P(
    Codec, SameFile,
    ::testing::Values(SamePathCase{"EncodeOntoItsOwnPath", false, ""},
                      SamePathCase{"EncodeOntoAHardLink", false, "hard"},
                      SamePathCase{"EncodeOntoASymbolicLink", false, "symbolic"},
                      SamePathCase{"DecodeOntoItsOwnPath", true, ""},
                      SamePathCase{"DecodeOntoAHardLink", true, "hard"},
                      SamePathCase{"DecodeOntoASymbolicLink", true, "symbolic"}),
    [](const auto& info) { return std::string(info.param.name); });

// Overwrites a stretch of a 20 second MP3 with random bytes and expects the decoder to find its
// way back to the real frames after it. Exit status 0 with a warning is the outcome wanted, not a
// failure.
TEST(Damage, ALongDamagedStretchInTheMiddleIsSkippedAndDecodingGoesOn) {
    TempFolder dir;
    const int seconds = 20;
    writeWav(dir.file("in.wav"), WavParams{.frames = 44100 * seconds});
    ASSERT_EQ(
        run({"lame", "--quiet", "-b", "128", dir.file("in.wav"), dir.file("in.mp3")}).exitCode, 0);
    std::string mp3 = readBytes(dir.file("in.mp3"));
    const size_t junk = 24000;  // 1.5 s at 128 kbit/s, far beyond libmpg123's own resync limit
    // Replaces as many bytes as it inserts, so the file keeps its size; of some 320000 bytes,
    // 24000 from the middle on are lost.
    mp3.replace(mp3.size() / 2, junk, randomBytes(junk, 7));
    writeBytes(dir.file("in.mp3"), mp3);

    RunResult result = runCodec({"--decode", dir.file("in.mp3"), dir.file("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("warning"), std::string::npos);
    Audio out = readAudio(dir.file("out.wav"));
    double decoded = static_cast<double>(out.frames()) / 44100;
    // 24000 bytes at 128 kbit/s are 1.5 s, so between 18.3 and 20 s must come out. Reaching 20 s
    // would mean that the gap was filled with something.
    double damaged = junk * 8.0 / 128000;
    EXPECT_GT(decoded, seconds - damaged - 0.2);
    EXPECT_LT(decoded, seconds);
    // The tone goes on after the damage, not noise from false frames.
    Audio tail = out;
    // Drops the first three quarters, damage included. Should the cut fall between left and right
    // of a frame, the channels just swap, and both hold the same tone.
    tail.samples.erase(tail.samples.begin(),
                       tail.samples.begin() + static_cast<long>(out.samples.size() * 3 / 4));
    // toneFrequency goes by info.frames, so it has to follow the shortened vector or the reads
    // would run past its end; 2 is the channel count.
    tail.info.frames = static_cast<sf_count_t>(tail.samples.size() / 2);
    EXPECT_NEAR(toneFrequency(tail), 440, 440 * 0.02);
}

}  // namespace
}  // namespace tembrel::test
