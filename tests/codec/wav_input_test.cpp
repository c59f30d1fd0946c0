#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/codec/codec_support.h"

// What the encoder takes as its input, made with sox and ffmpeg: every format libsndfile reads,
// cut files of every subtype, files written to a pipe, and rates and bitrates MP3 lacks.
namespace tembrel::test {
namespace {

constexpr sf_count_t kMp3Frame = 1152;

std::string shellQuoted(const std::string& path) {
    return "'" + path + "'";
}

// Runs a shell command line that makes an input; fails the test if it fails.
void make(const std::string& command) {
    RunResult made = run({"sh", "-c", command});
    ASSERT_EQ(made.exitCode, 0) << command << "\n" << made.err;
}

std::string warningPrefix(const std::string& input) {
    return "codec: " + input + ": warning: ";
}

// The codec, stopped after 20 s so that a hang shows as exit 124 instead of a stuck test.
RunResult codecWithin20s(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"timeout", "20", CODEC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

// Encodes in at the bitrate and decodes the result with mpg123 into back.wav.
RunResult encodeAndDecode(const TempFolder& dir, const std::string& in, int bitrate, Audio& back) {
    RunResult result =
        codecWithin20s({"-q", "2", "-b", std::to_string(bitrate), in, dir.file("out.mp3")});
    if (result.exitCode == 0) {
        RunResult mpg123 = run({"mpg123", "-q", "-w", dir.file("back.wav"), dir.file("out.mp3")});
        EXPECT_EQ(mpg123.exitCode, 0) << mpg123.err;
        back = readAudio(dir.file("back.wav"));
    }
    return result;
}

// ---- Inputs that are not regular files are refused at once, in both directions.

struct SpecialCase {
    const char* name;
    bool decode;
    // Makes the special file at the path.
    std::function<void(const std::string&)> make;
};

void PrintTo(const SpecialCase& c, std::ostream* os) {
    *os << c.name;
}

class SpecialInput : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialInput, IsRefusedAtOnceWithOneLine) {
    const SpecialCase& c = GetParam();
    TempFolder dir;
    std::string input = dir.file(c.decode ? "in.mp3" : "in.wav");
    c.make(input);
    std::string output = dir.file(c.decode ? "out.wav" : "out.mp3");
    RunResult result = c.decode ? codecWithin20s({"--decode", input, output})
                                : codecWithin20s({"-q", "2", "-b", "128", input, output});
    EXPECT_EQ(result.exitCode, 1) << "124 means it waited on the input";
    EXPECT_EQ(result.err, "codec: " + input + ": not a regular file\n");
    EXPECT_FALSE(std::filesystem::exists(output));
}

void makeFifo(const std::string& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
}
void makeSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    close(fd);
}
void linkToTerminalDevice(const std::string& path) {
    // A device reached through a link, which is followed.
    ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Codec, SpecialInput,
                         ::testing::Values(SpecialCase{"FifoToEncode", false, makeFifo},
                                           SpecialCase{"FifoToDecode", true, makeFifo},
                                           SpecialCase{"SocketToEncode", false, makeSocket},
                                           SpecialCase{"LinkToADeviceToDecode", true,
                                                       linkToTerminalDevice}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Every format libsndfile reads is taken, whatever the file's name says.

struct FormatCase {
    const char* name;
    // Makes a 2-second 440 Hz stereo tone at 44.1 kHz from src.wav into the given path.
    std::function<std::string(const std::string& src, const std::string& to)> command;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OtherFormat, NamedWavEncodesToTheSameLengthAndTone) {
    TempFolder dir;
    writeWav(dir.file("src.wav"), WavParams{.frames = 88200});
    std::string input = dir.file("in.wav");
    make(GetParam().command(dir.file("src.wav"), input));
    Audio back;
    RunResult result = encodeAndDecode(dir, input, 128, back);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(back.info.samplerate, 44100);
    EXPECT_EQ(back.frames(), 88200);
    EXPECT_NEAR(toneFrequency(back, 0), 440.0, 440.0 * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Codec, OtherFormat,
                         ::testing::Values(FormatCase{"Aiff",
                                                      [](auto& src, auto& to) {
                                                          return "sox " + shellQuoted(src) +
                                                                 " -t aiff " + shellQuoted(to);
                                                      }},
                                           FormatCase{"AiffC",
                                                      [](auto& src, auto& to) {
                                                          return "sox " + shellQuoted(src) +
                                                                 " -t aifc " + shellQuoted(to);
                                                      }},
                                           FormatCase{"Flac",
                                                      [](auto& src, auto& to) {
                                                          return "sox " + shellQuoted(src) +
                                                                 " -t flac " + shellQuoted(to);
                                                      }},
                                           FormatCase{"Caf",
                                                      [](auto& src, auto& to) {
                                                          return "ffmpeg -loglevel error -i " +
                                                                 shellQuoted(src) + " -f caf " +
                                                                 shellQuoted(to);
                                                      }},
                                           FormatCase{"OggVorbis",
                                                      [](auto& src, auto& to) {
                                                          return "sox " + shellQuoted(src) +
                                                                 " -t vorbis " + shellQuoted(to);
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A cut file warns for every subtype; the whole one and one written to a pipe do not.

struct LengthCase {
    const char* name;
    // An ffmpeg command line from src.wav, a 2-second stereo tone at 22.05 kHz, to the input.
    const char* ffmpegArgs;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

class CutFile : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CutFile, WarnsOnlyWhenCut) {
    TempFolder dir;
    writeWav(dir.file("src.wav"), WavParams{.rate = 22050, .frames = 44100});
    std::string whole = dir.file("whole.wav");
    make("ffmpeg -loglevel error -i " + shellQuoted(dir.file("src.wav")) + " " +
         GetParam().ffmpegArgs + " " + shellQuoted(whole));
    Audio back;
    RunResult result = encodeAndDecode(dir, whole, 64, back);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    sf_count_t wholeFrames = back.frames();
    EXPECT_NEAR(static_cast<double>(wholeFrames), 2.0 * back.info.samplerate, 1024);

    std::string cut = dir.file("cut.wav");
    std::filesystem::copy_file(whole, cut);
    auto size = static_cast<long long>(std::filesystem::file_size(whole));
    make("truncate -s " + std::to_string(size * 6 / 10) + " " + shellQuoted(cut));
    result = encodeAndDecode(dir, cut, 64, back);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.rfind(warningPrefix(cut) + "the audio data ends early: ", 0), 0u)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_LT(back.frames(), wholeFrames * 7 / 10);
}

INSTANTIATE_TEST_SUITE_P(Codec, CutFile,
                         ::testing::Values(LengthCase{"Pcm16", "-c:a pcm_s16le"},
                                           LengthCase{"Float", "-c:a pcm_f32le"},
                                           LengthCase{"MuLaw", "-c:a pcm_mulaw"},
                                           LengthCase{"ALaw", "-c:a pcm_alaw"},
                                           LengthCase{"ImaAdpcm", "-c:a adpcm_ima_wav"},
                                           LengthCase{"MsAdpcm", "-c:a adpcm_ms"},
                                           LengthCase{"Gsm610", "-ac 1 -ar 8000 -c:a gsm_ms"},
                                           LengthCase{"Rf64", "-c:a pcm_s16le -rf64 always"},
                                           LengthCase{"W64", "-c:a pcm_s16le -f w64"},
                                           LengthCase{"W64MuLaw", "-c:a pcm_mulaw -f w64"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PipedCase {
    const char* name;
    // A shell pipeline from src.wav, a 2-second stereo tone at 22.05 kHz, to the input; its
    // writer cannot seek back to fill in the sizes.
    std::function<std::string(const std::string& src, const std::string& to)> command;
};

void PrintTo(const PipedCase& c, std::ostream* os) {
    *os << c.name;
}

class PipedWav : public ::testing::TestWithParam<PipedCase> {};

TEST_P(PipedWav, EncodesWholeWithoutAWarning) {
    TempFolder dir;
    writeWav(dir.file("src.wav"), WavParams{.rate = 22050, .frames = 44100});
    std::string input = dir.file("piped.wav");
    make(GetParam().command(dir.file("src.wav"), input));
    Audio back;
    RunResult result = encodeAndDecode(dir, input, 64, back);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NEAR(static_cast<double>(back.frames()), 44100, 1024);
}

// sox writes the sizes it knows from its input; from a raw stream it knows none.
std::string soxFromRawStream(const std::string& src, const std::string& to,
                             const std::string& encoding) {
    return "sox " + shellQuoted(src) +
           " -t raw - | sox -t raw -r 22050 -e signed -b 16 -c 2 - -t wav " + encoding +
           " - | cat > " + shellQuoted(to);
}

INSTANTIATE_TEST_SUITE_P(
    Codec, PipedWav,
    ::testing::Values(
        PipedCase{"SoxKnownLength",
                  [](auto& src, auto& to) {
                      return "sox " + shellQuoted(src) + " -t wav - | cat > " + shellQuoted(to);
                  }},
        PipedCase{"SoxUnknownLength",
                  [](auto& src, auto& to) { return soxFromRawStream(src, to, ""); }},
        PipedCase{"SoxUnknownLengthMuLaw",
                  [](auto& src, auto& to) { return soxFromRawStream(src, to, "-e u-law"); }},
        PipedCase{"Ffmpeg",
                  [](auto& src, auto& to) {
                      return "ffmpeg -loglevel error -i " + shellQuoted(src) +
                             " -f wav - | cat > " + shellQuoted(to);
                  }},
        PipedCase{"FfmpegImaAdpcm",
                  [](auto& src, auto& to) {
                      return "ffmpeg -loglevel error -i " + shellQuoted(src) +
                             " -c:a adpcm_ima_wav -f wav - | cat > " + shellQuoted(to);
                  }},
        // Writers that leave the sizes at 0 (no tool here does): ffmpeg's stream with its
        // 0xFFFFFFFF sizes set to 0.
        PipedCase{"SizesZero",
                  [](auto& src, auto& to) {
                      return "ffmpeg -loglevel error -i " + shellQuoted(src) +
                             " -f wav - | cat > " + shellQuoted(to) +
                             " && python3 -c \"import sys; p = sys.argv[1]; b = bytearray(open(p, "
                             "'rb').read()); i = b.find(b'data'); b[4:8] = b[i + 4:i + 8] = "
                             "bytes(4); open(p, 'wb').write(b)\" " +
                             shellQuoted(to);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A bitrate MP3 lacks at the rate is changed as lame changes it, and said so.

struct BitrateCase {
    const char* name;
    int rate;
    int bitrate;
    const char* warning;  // after "warning: "; empty when none is due
};

void PrintTo(const BitrateCase& c, std::ostream* os) {
    *os << c.name;
}

class Bitrate : public ::testing::TestWithParam<BitrateCase> {};

int mp3Bitrate(const std::string& mp3) {
    RunResult probe = run({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                           "stream=bit_rate", "-of", "default=nw=1:nk=1", mp3});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    return probe.out.empty() ? 0 : std::stoi(probe.out) / 1000;
}

TEST_P(Bitrate, IsLamesAndAChangeIsSaid) {
    const BitrateCase& c = GetParam();
    TempFolder dir;
    std::string input = dir.file("in.wav");
    make("sox -n -r " + std::to_string(c.rate) + " -c 2 " + shellQuoted(input) +
         " synth 2 sine 440");
    RunResult result =
        runCodec({"-q", "2", "-b", std::to_string(c.bitrate), input, dir.file("out.mp3")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, *c.warning == '\0' ? "" : warningPrefix(input) + c.warning + "\n");
    // lame at the same rate: left alone, it resamples low bitrates to a lower rate.
    std::string khz = std::to_string(c.rate / 1000.0);
    ASSERT_EQ(run({"lame", "--quiet", "-b", std::to_string(c.bitrate), "--resample", khz, input,
                   dir.file("lame.mp3")})
                  .exitCode,
              0);
    EXPECT_EQ(mp3Bitrate(dir.file("out.mp3")), mp3Bitrate(dir.file("lame.mp3")));
}

INSTANTIATE_TEST_SUITE_P(
    Codec, Bitrate,
    ::testing::Values(BitrateCase{"Kept", 44100, 320, ""},
                      BitrateCase{"KeptAtLowRate", 22050, 144, ""},
                      BitrateCase{"TooHighForMpeg2", 22050, 320,
                                  "320 kbit/s is not possible at 22050 Hz; using 160 kbit/s"},
                      BitrateCase{"TooHighAt11025", 11025, 128,
                                  "128 kbit/s is not possible at 11025 Hz; using 64 kbit/s"},
                      BitrateCase{"NotInTheTable", 44100, 144,
                                  "144 kbit/s is not possible at 44100 Hz; using 128 kbit/s"},
                      BitrateCase{"TooLowForMpeg1", 48000, 8,
                                  "8 kbit/s is not possible at 48000 Hz; using 32 kbit/s"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Rates below MP3's lowest are encoded at 8 kHz, as lame and ffmpeg do.

struct LowRateCase {
    const char* name;
    int rate;
    int seconds;
    const char* synth;  // sox's synth effect for the tone
    int bitrate;
    double tone;  // the tone heard back, 0 for none to check
};

void PrintTo(const LowRateCase& c, std::ostream* os) {
    *os << c.name;
}

class LowRate : public ::testing::TestWithParam<LowRateCase> {};

TEST_P(LowRate, EncodesAt8kHzToTheSameLength) {
    const LowRateCase& c = GetParam();
    TempFolder dir;
    std::string input = dir.file("in.wav");
    make("sox -n -r " + std::to_string(c.rate) + " -c 1 " + shellQuoted(input) + " synth " +
         std::to_string(c.seconds) + " " + c.synth);
    Audio back;
    RunResult result = encodeAndDecode(dir, input, c.bitrate, back);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Only the bitrate may be changed at 8 kHz, and that is said.
    if (!result.err.empty()) {
        EXPECT_EQ(result.err, warningPrefix(input) + std::to_string(c.bitrate) +
                                  " kbit/s is not possible at 8000 Hz; using 64 kbit/s\n");
    }
    EXPECT_EQ(back.info.samplerate, 8000);
    // lame's length: at 1 Hz its resampler gives 8000 frames more than the input's duration.
    ASSERT_EQ(run({"lame", "--quiet", "-b", std::to_string(c.bitrate), input, dir.file("lame.mp3")})
                  .exitCode,
              0);
    ASSERT_EQ(run({"mpg123", "-q", "-w", dir.file("lame.wav"), dir.file("lame.mp3")}).exitCode, 0);
    Audio lame = readAudio(dir.file("lame.wav"));
    EXPECT_EQ(lame.info.samplerate, 8000);
    // Below 24 kbit/s at 8 kHz lame's info frame does not fit, and lame's MP3 keeps up to 1656
    // samples of delay and padding that ours, with an info frame of its own, does not.
    const double lameSurplus = c.bitrate < 24 ? 1656 : 0;
    EXPECT_NEAR(static_cast<double>(back.frames()), static_cast<double>(lame.frames()),
                kMp3Frame + lameSurplus);
    EXPECT_NEAR(static_cast<double>(back.frames()), 8000.0 * c.seconds,
                8000.0 / c.rate + kMp3Frame);
    if (c.tone > 0) {
        EXPECT_NEAR(toneFrequency(back, 0), c.tone, c.tone * 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Codec, LowRate,
                         ::testing::Values(LowRateCase{"Rate7000", 7000, 2, "sine 440", 64, 440},
                                           LowRateCase{"Rate2000", 2000, 2, "sine 300", 64, 300},
                                           LowRateCase{"Rate1000", 1000, 3, "sine 200", 128, 200},
                                           LowRateCase{"Rate100", 100, 10, "sine 20", 32, 20},
                                           LowRateCase{"Rate1At8kbits", 1, 20, "sine 0.2", 8, 0},
                                           LowRateCase{"Rate1At320kbits", 1, 20, "sine 0.2", 320,
                                                       0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tembrel::test
