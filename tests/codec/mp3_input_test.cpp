// What the decoder makes of MP3 inputs at their edges: data that is no MP3, junk before the
// first frame, a cut at a frame boundary, tags after the audio, a change of format in
// mid-stream. Every stream comes from lame; only junk, cuts and tags are laid out here.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "tests/codec/codec_support.h"

namespace tembrel::test {
namespace {

constexpr sf_count_t kMp3Frame = 1152;

// Encodes a tone with lame; extra are lame's options before the file names.
std::string lameMp3(const TempFolder& dir, const std::string& name, const WavParams& wav,
                    const std::vector<std::string>& extra = {"-b", "128"}) {
    std::string wavPath = dir.file(name + ".wav");
    std::string mp3Path = dir.file(name + ".mp3");
    writeWav(wavPath, wav);
    // Fast mode: what these tests look at does not depend on the encoder's quality.
    std::vector<std::string> argv{"lame", "--quiet", "-f"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {wavPath, mp3Path});
    RunResult result = run(argv);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::filesystem::remove(wavPath);
    return readBytes(mp3Path);
}

// Decodes bytes written as in.mp3 into out.wav.
RunResult decode(const TempFolder& dir, const std::string& bytes) {
    writeBytes(dir.file("in.mp3"), bytes);
    std::filesystem::remove(dir.file("out.wav"));
    return runCodec({"--decode", dir.file("in.mp3"), dir.file("out.wav")});
}

// Where each Layer III frame of a stream without leading tags starts, from its headers.
std::vector<size_t> frameStarts(const std::string& bytes) {
    static const int kBitrates[2][15] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static const int kRates[3] = {44100, 48000, 32000};
    std::vector<size_t> starts;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
        if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) {
            break;
        }
        int version = (byte(1) >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        bool mpeg1 = version == 3;
        int bitrate = kBitrates[mpeg1 ? 0 : 1][byte(2) >> 4];
        int rate = kRates[(byte(2) >> 2) & 3] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        int padding = (byte(2) >> 1) & 1;
        starts.push_back(at);
        at += static_cast<size_t>((mpeg1 ? 144 : 72) * bitrate * 1000 / rate + padding);
    }
    return starts;
}

std::string le32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::string syncsafe(uint32_t value) {
    return {static_cast<char>((value >> 21) & 0x7F), static_cast<char>((value >> 14) & 0x7F),
            static_cast<char>((value >> 7) & 0x7F), static_cast<char>(value & 0x7F)};
}

// The tags by their published layouts: APEv2 (header and footer of 32 bytes, the size
// counting items and footer), Lyrics3v2 (six digits of size before "LYRICS200"), ID3v2.4 with
// a footer, ID3v1.
std::string apeTag(bool withHeader) {
    std::string item = le32(5) + le32(0) + std::string("Title\0hello", 11);
    uint32_t size = static_cast<uint32_t>(item.size()) + 32;
    auto frame = [&](uint32_t flags) {
        return std::string("APETAGEX") + le32(2000) + le32(size) + le32(1) + le32(flags) +
               std::string(8, '\0');
    };
    constexpr uint32_t kHasHeader = 0x80000000U;
    constexpr uint32_t kIsHeader = 0x20000000U;
    return (withHeader ? frame(kHasHeader | kIsHeader) : "") + item +
           frame(withHeader ? kHasHeader : 0);
}

std::string lyrics3v2Tag() {
    std::string body = "LYRICSBEGININD0000210LYR00005hello";
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return body + size + "LYRICS200";
}

std::string id3v2TagWithFooter() {
    std::string body =
        std::string("TIT2") + std::string("\0\0\0\x06\0\0", 6) + std::string("\x03hello", 6);
    std::string size = syncsafe(static_cast<uint32_t>(body.size()));
    return std::string("ID3\x04\x00\x10", 6) + size + body + std::string("3DI\x04\x00\x10", 6) +
           size;
}

std::string id3v1Tag() {
    std::string tag = "TAGhello";
    tag.resize(128, '\0');
    return tag;
}

int warningLines(const std::string& err) {
    int lines = 0;
    for (size_t at = err.find("warning:"); at != std::string::npos;
         at = err.find("warning:", at + 1)) {
        ++lines;
    }
    return lines;
}

// The frames from `from` to `to` (fractions of the length) of an audio file.
Audio slice(const Audio& audio, double from, double to) {
    Audio part = audio;
    auto channels = static_cast<size_t>(audio.info.channels);
    auto begin = static_cast<size_t>(static_cast<double>(audio.frames()) * from);
    auto end = static_cast<size_t>(static_cast<double>(audio.frames()) * to);
    part.samples.assign(audio.samples.begin() + static_cast<long>(begin * channels),
                        audio.samples.begin() + static_cast<long>(end * channels));
    part.info.frames = static_cast<sf_count_t>(end - begin);
    return part;
}

// Data that is not MP3 is refused, even where chance frame headers decode. Programs and
// libraries decoded to noise with exit 0 (chance frame chains in their code and data); the
// inputs are made here, or are this build's own programs, so that no update of the machine
// changes them.

// The first few frames of a real stream: a chain that decodes, as chance chains in code do.
std::string realFrames(const TempFolder& dir, size_t count) {
    const std::string mp3 = lameMp3(dir, "frames", WavParams{.frames = 44100}, {"-b", "128", "-t"});
    std::filesystem::remove(dir.file("frames.mp3"));
    const std::vector<size_t> starts = frameStarts(mp3);
    EXPECT_GT(starts.size(), count);
    return mp3.substr(0, starts.size() > count ? starts[count] : mp3.size());
}

std::string elfLike(const TempFolder&) {
    std::string header(
        "\x7F"
        "ELF\x02\x01\x01",
        7);
    header.resize(64, '\0');
    return header + randomBytes(256 * 1024, 1);
}

std::string text(const TempFolder&) {
    std::string lines;
    for (int i = 0; lines.size() < 64 * 1024; ++i) {
        lines += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
    }
    return lines;
}

// A frame header (MPEG-1 Layer III, 128 kbit/s, 44.1 kHz) every few hundred bytes, each
// followed by garbage where its frame would be.
std::string syncsThenGarbage(const TempFolder&) {
    std::string bytes;
    for (uint32_t i = 0; i < 400; ++i) {
        bytes += std::string("\xFF\xFB\x90\x64", 4) + randomBytes(300 + (i * 37) % 200, i + 2);
    }
    return bytes;
}

std::string realFramesInRandomBytes(const TempFolder& dir) {
    return randomBytes(100 * 1024, 3) + realFrames(dir, 4) + randomBytes(100 * 1024, 4);
}

std::string thisTestProgram(const TempFolder&) {
    return readBytes("/proc/self/exe");
}

std::string theCodec(const TempFolder&) {
    return readBytes(CODEC_PATH);
}

struct NotMp3Case {
    const char* name;
    std::string (*bytes)(const TempFolder& dir);
};

void PrintTo(const NotMp3Case& c, std::ostream* os) {
    *os << c.name;
}

class NotAnMp3 : public ::testing::TestWithParam<NotMp3Case> {};

TEST_P(NotAnMp3, IsRefusedWithNothingWritten) {
    TempFolder dir;
    const std::string bytes = GetParam().bytes(dir);
    ASSERT_FALSE(bytes.empty());
    RunResult result = decode(dir, bytes);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(": not an MP3 file"), std::string::npos) << result.err;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.mp3"});
}

INSTANTIATE_TEST_SUITE_P(
    Codec, NotAnMp3,
    ::testing::Values(NotMp3Case{"ElfHeaderAndRandomBytes", elfLike}, NotMp3Case{"Text", text},
                      NotMp3Case{"FrameSyncsThenGarbage", syncsThenGarbage},
                      NotMp3Case{"FourRealFramesInRandomBytes", realFramesInRandomBytes},
                      NotMp3Case{"ThisTestProgram", thisTestProgram},
                      NotMp3Case{"TheCodecProgram", theCodec}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3Damage, TwoHundredKilobytesOfGarbageInTenMinutesStillDecodeTheRest) {
    TempFolder dir;
    // Ten minutes at 128 kbit/s: 9.6 MB, as twenty copies of a 30-second stream without an
    // info frame (so the copies join into one stream), which spares encoding ten minutes.
    const std::string part =
        lameMp3(dir, "part", WavParams{.channels = 1, .frames = 30 * 44100}, {"-b", "128", "-t"});
    std::string clean;
    for (int i = 0; i < 20; ++i) {
        clean += part;
    }
    ASSERT_GT(clean.size(), 9'000'000U);
    std::string damaged = clean;
    damaged.replace(damaged.size() / 2, 200 * 1024, randomBytes(200 * 1024, 2026));

    RunResult result = decode(dir, damaged);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("bytes of damaged data"), std::string::npos) << result.err;
    Audio out = readAudio(dir.file("out.wav"));
    // All but the damaged 2 % or so, and the tone goes on after it.
    EXPECT_GT(out.frames(), sf_count_t{600} * 44100 * 97 / 100);
    EXPECT_NEAR(toneFrequency(slice(out, 0.6, 1.0)), 440, 440 * 0.02);
}

// Whatever stands before the first frame, the samples are those of the clean file.

struct LeadingCase {
    const char* name;
    size_t junk;             // bytes before the stream
    bool random;             // random bytes, else zeros
    size_t tagPadding;       // > 0: an ID3v2 tag of lame's with this padding instead of junk
    uint32_t statedTagSize;  // the size its header is made to tell
};

void PrintTo(const LeadingCase& c, std::ostream* os) {
    *os << c.name;
}

class LeadingJunk : public ::testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingJunk, DecodesToTheSamplesOfTheCleanFile) {
    const LeadingCase& c = GetParam();
    TempFolder dir;
    // A minute, so that even 300 KiB of junk leaves the frames most of the file.
    WavParams wav{.frames = 60 * 44100};
    std::string clean = lameMp3(dir, "clean", wav);
    ASSERT_EQ(decode(dir, clean).exitCode, 0);
    Audio expected = readAudio(dir.file("out.wav"));
    ASSERT_EQ(expected.frames(), wav.frames);

    std::string input;
    if (c.tagPadding > 0) {
        input = lameMp3(dir, "tagged", wav,
                        {"-b", "128", "--id3v2-only", "--tt", "title", "--pad-id3v2-size",
                         std::to_string(c.tagPadding)});
        ASSERT_EQ(input.substr(0, 3), "ID3");
        input.replace(6, 4, syncsafe(c.statedTagSize));
    } else {
        input = (c.random ? randomBytes(c.junk, 7) : std::string(c.junk, '\0')) + clean;
    }
    RunResult result = decode(dir, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Audio out = readAudio(dir.file("out.wav"));
    EXPECT_EQ(out.frames(), expected.frames());
    EXPECT_TRUE(out.samples == expected.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Codec, LeadingJunk,
    ::testing::Values(LeadingCase{"None", 0, false, 0, 0},
                      LeadingCase{"ZerosOneKib", 1024, false, 0, 0},
                      LeadingCase{"Zeros64Kib", 64 * 1024, false, 0, 0},
                      LeadingCase{"Zeros65Kib", 65 * 1024, false, 0, 0},
                      LeadingCase{"Zeros300Kib", 300 * 1024, false, 0, 0},
                      LeadingCase{"Random64Kib", 64 * 1024, true, 0, 0},
                      LeadingCase{"Random300Kib", 300 * 1024, true, 0, 0},
                      LeadingCase{"Id3v2SizeTooSmallBy100Kib", 0, false, 100 * 1024, 64},
                      LeadingCase{"Id3v2SizeTooSmallBy2Kib", 0, false, 2048, 64}),
    [](const auto& info) { return std::string(info.param.name); });

// A cut at a frame boundary is told where the stream says its length; tags after the
// audio are no cut.

struct EndCase {
    const char* name;
    std::vector<std::string> lame;
    size_t keepFrames;      // 0: the whole stream
    size_t cutInLastFrame;  // bytes taken off the kept stream's end
    std::string tags;       // appended after the stream
    bool warns;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(StreamEnd, WarnsOfACutAndOfNothingElse) {
    const EndCase& c = GetParam();
    TempFolder dir;
    // 30 s: 1150 frames or so.
    std::string stream = lameMp3(dir, "clean", WavParams{.frames = 30 * 44100}, c.lame);
    std::vector<size_t> starts = frameStarts(stream);
    ASSERT_GT(starts.size(), 1000U);
    if (c.keepFrames > 0) {
        stream.resize(starts[c.keepFrames]);
    }
    stream.resize(stream.size() - c.cutInLastFrame);

    RunResult result = decode(dir, stream + c.tags);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    if (c.warns) {
        EXPECT_EQ(warningLines(result.err), 1) << result.err;
        EXPECT_NE(result.err.find("file cut short"), std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.err, "");
    }
    Audio out = readAudio(dir.file("out.wav"));
    if (c.keepFrames > 0) {
        // The info frame is no audio; lame's delay is trimmed from the start only.
        EXPECT_NEAR(static_cast<double>(out.frames()),
                    static_cast<double>((c.keepFrames - 1) * kMp3Frame), kMp3Frame);
    } else if (c.cutInLastFrame == 0) {
        EXPECT_EQ(out.frames(), 30 * 44100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codec, StreamEnd,
    ::testing::Values(
        EndCase{"CbrWhole", {"-b", "128"}, 0, 0, "", false},
        EndCase{"CbrInfoCutAtFrame300", {"-b", "128"}, 300, 0, "", true},
        EndCase{"CbrInfoCutAtFrame100", {"-b", "128"}, 100, 0, "", true},
        EndCase{"VbrXingCutAtFrame300", {"-V", "2"}, 300, 0, "", true},
        EndCase{"CbrWithCrcInfoCutAtFrame300", {"-b", "128", "-p"}, 300, 0, "", true},
        EndCase{"VbrWhole", {"-V", "2"}, 0, 0, "", false},
        // Without an info frame nothing tells the length: a clean cut cannot be seen.
        EndCase{"CbrWithoutInfoCutAtFrame300", {"-b", "128", "-t"}, 300, 0, "", false},
        EndCase{"CutInsideAFrame", {"-b", "128"}, 0, 200, "", true},
        EndCase{"ApeV2", {"-b", "128"}, 0, 0, apeTag(true), false},
        EndCase{
            "ApeWithoutHeaderThenId3v1", {"-b", "128"}, 0, 0, apeTag(false) + id3v1Tag(), false},
        EndCase{"Lyrics3v2ThenId3v1", {"-b", "128"}, 0, 0, lyrics3v2Tag() + id3v1Tag(), false},
        EndCase{"AppendedId3v2", {"-b", "128"}, 0, 0, id3v2TagWithFooter(), false},
        EndCase{"AllStacked",
                {"-b", "128"},
                0,
                0,
                id3v2TagWithFooter() + apeTag(true) + lyrics3v2Tag() + id3v1Tag(),
                false},
        EndCase{"VbrApeV2", {"-V", "2"}, 0, 0, apeTag(true), false},
        EndCase{"CutInsideAFrameThenApeV2", {"-b", "128"}, 0, 200, apeTag(true), true},
        EndCase{"CutAtFrame300ThenApeV2", {"-b", "128"}, 300, 0, apeTag(true), true}),
    [](const auto& info) { return std::string(info.param.name); });

// What arrived of a stream, however little, is decoded as mpg123 decodes it: a partial
// download (the rest zeros), a few frames then a cut or zeros. A cut is told only against a
// length the stream states.

struct PartialCase {
    const char* name;
    std::vector<std::string> lame;
    double realShare;     // < 1: this share of the bytes kept, the rest made zeros
    size_t keepFrames;    // > 0: only these frames kept
    size_t partialBytes;  // of the next frame, kept after them
    size_t zeros;         // appended
    bool zeroFrameCount;  // the info frame's frame count made 0
    const char* warning;  // the one warning expected, nullptr for none
    Signal signal = Signal::Tone;
};

void PrintTo(const PartialCase& c, std::ostream* os) {
    *os << c.name;
}

class PartialStream : public ::testing::TestWithParam<PartialCase> {};

TEST_P(PartialStream, DecodesWhatIsThereAsMpg123Does) {
    const PartialCase& c = GetParam();
    if (!haveTool("mpg123")) {
        GTEST_SKIP() << "mpg123 is not installed";
    }
    TempFolder dir;
    std::string stream =
        lameMp3(dir, "clean", WavParams{.frames = 10 * 44100, .signal = c.signal}, c.lame);
    std::vector<size_t> starts = frameStarts(stream);
    ASSERT_GT(starts.size(), 300U);
    if (c.zeroFrameCount) {
        // lame's info frame of a stereo MPEG-1 stream: "Info", flags, then the frame count.
        ASSERT_EQ(stream.substr(36, 4), "Info");
        stream.replace(44, 4, std::string(4, '\0'));
    }
    if (c.keepFrames > 0) {
        stream.resize(starts[c.keepFrames] + c.partialBytes);
    }
    if (c.realShare < 1) {
        auto real = static_cast<size_t>(static_cast<double>(stream.size()) * c.realShare);
        stream.replace(real, std::string::npos, std::string(stream.size() - real, '\0'));
    }
    stream.append(c.zeros, '\0');

    RunResult result = decode(dir, stream);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    if (c.warning != nullptr) {
        EXPECT_EQ(warningLines(result.err), 1) << result.err;
        EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.err, "");
    }
    ASSERT_EQ(run({"mpg123", "-q", "-w", dir.file("expected.wav"), dir.file("in.mp3")}).exitCode,
              0);
    Audio expected = readAudio(dir.file("expected.wav"));
    Audio out = readAudio(dir.file("out.wav"));
    ASSERT_GT(expected.frames(), 0);
    EXPECT_EQ(out.frames(), expected.frames());
    EXPECT_TRUE(out.samples == expected.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Codec, PartialStream,
    ::testing::Values(
        PartialCase{"PartialDownloadOf40Percent",
                    {"-b", "128"},
                    0.4,
                    0,
                    0,
                    0,
                    false,
                    "not completely downloaded"},
        PartialCase{"MoreZerosThanAudio",
                    {"-b", "128"},
                    1,
                    0,
                    0,
                    400000,
                    false,
                    "400000 zero bytes follow the audio"},
        PartialCase{"TwoFramesThenCut", {"-b", "128", "-t"}, 1, 2, 200, 0, false, "file cut short"},
        PartialCase{
            "ThreeFramesThenCut", {"-b", "128", "-t"}, 1, 3, 100, 0, false, "file cut short"},
        PartialCase{"ThreeFramesThenZeros",
                    {"-b", "128", "-t"},
                    1,
                    3,
                    0,
                    3000,
                    false,
                    "3000 zero bytes follow the audio"},
        PartialCase{
            "InfoAndTwoFramesCutAtABoundary", {"-b", "128"}, 1, 3, 0, 0, false, "file cut short"},
        // lame's VBR info frame is larger than two frames of silence: it counts as MPEG audio
        // when the decoder tells an MP3 from other data.
        PartialCase{"SilentVbrInfoAndTwoFramesCutAtABoundary",
                    {"-V", "9"},
                    1,
                    3,
                    0,
                    0,
                    false,
                    "file cut short",
                    Signal::Silence},
        PartialCase{"InfoAndThreeFramesThenZeros",
                    {"-b", "128"},
                    1,
                    4,
                    0,
                    5000,
                    false,
                    "not completely downloaded"},
        PartialCase{
            "InfoAndTwoFramesThenAPartOfOne", {"-b", "128"}, 1, 3, 100, 0, false, "file cut short"},
        // Without a frame count the info frame states no length, whatever libmpg123 estimates.
        PartialCase{"FrameCountZeroCutAtFrame200", {"-b", "128"}, 1, 200, 0, 0, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The VBRI frame (another encoder's info frame) before a stream: no audio, but the length of
// the frames after it, as ffmpeg reads it.
std::string vbriFrame(const std::string& stream, const std::vector<size_t>& starts,
                      uint32_t frames) {
    auto be = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
        return out;
    };
    // The first frame's header and size; its side information zero, as silence has it.
    std::string frame = stream.substr(0, 4) + std::string(32, '\0') + "VBRI" + be(1, 2) +
                        be(576, 2) + be(75, 2) + be(static_cast<uint32_t>(stream.size()), 4) +
                        be(frames, 4) + be(0, 2) + be(1, 2) + be(2, 2) + be(1, 2);
    frame.resize(starts[1] - starts[0], '\0');
    return frame;
}

struct VbriCase {
    const char* name;
    size_t keepFrames;  // 0: the whole stream
    bool warns;
};

void PrintTo(const VbriCase& c, std::ostream* os) {
    *os << c.name;
}

class VbriFrame : public ::testing::TestWithParam<VbriCase> {};

TEST_P(VbriFrame, IsNoAudioAndTellsTheLength) {
    const VbriCase& c = GetParam();
    TempFolder dir;
    // 10 s: 383 frames.
    std::string stream =
        lameMp3(dir, "clean", WavParams{.frames = 10 * 44100}, {"-b", "128", "-t"});
    std::vector<size_t> starts = frameStarts(stream);
    ASSERT_GT(starts.size(), 300U);
    std::string vbri = vbriFrame(stream, starts, static_cast<uint32_t>(starts.size()));
    if (c.keepFrames > 0) {
        stream.resize(starts[c.keepFrames]);
    }
    RunResult plain = decode(dir, stream);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    Audio expected = readAudio(dir.file("out.wav"));

    RunResult result = decode(dir, vbri + stream);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    if (c.warns) {
        EXPECT_EQ(result.err, "codec: " + dir.file("in.mp3") + ": warning: the stream ends after " +
                                  std::to_string(c.keepFrames * kMp3Frame) + " of the " +
                                  std::to_string(starts.size() * kMp3Frame) +
                                  " samples its info frame announces (file cut short)\n");
    } else {
        EXPECT_EQ(result.err, "");
    }
    Audio out = readAudio(dir.file("out.wav"));
    EXPECT_EQ(out.frames(), expected.frames());
    EXPECT_TRUE(out.samples == expected.samples);
}

INSTANTIATE_TEST_SUITE_P(Codec, VbriFrame,
                         ::testing::Values(VbriCase{"Whole", 0, false},
                                           VbriCase{"CutAtFrame300", 300, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A change of rate or channels in mid-stream is converted into the first part's format.

struct JoinCase {
    const char* name;
    WavParams first;
    WavParams second;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatChange : public ::testing::TestWithParam<JoinCase> {};

TEST_P(FormatChange, ConvertsAllIntoTheFirstFormatWithOneWarning) {
    const JoinCase& c = GetParam();
    TempFolder dir;
    std::string joined = lameMp3(dir, "first", c.first, {}) + lameMp3(dir, "second", c.second, {});
    RunResult result = decode(dir, joined);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(warningLines(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("the audio format changes in mid-stream"), std::string::npos)
        << result.err;

    Audio out = readAudio(dir.file("out.wav"));
    EXPECT_EQ(out.info.samplerate, c.first.rate);
    EXPECT_EQ(out.info.channels, c.first.channels);
    double firstSeconds = static_cast<double>(c.first.frames) / c.first.rate;
    double secondSeconds = static_cast<double>(c.second.frames) / c.second.rate;
    // The first part keeps lame's padding and the decoder's delay at the join (libmpg123 trims
    // them only at the end of the file): up to a little over two frames.
    EXPECT_NEAR(static_cast<double>(out.frames()), (firstSeconds + secondSeconds) * c.first.rate,
                3 * kMp3Frame);
    // Each part keeps its pitch: the second one's samples went through the resampler.
    double split = firstSeconds / (firstSeconds + secondSeconds);
    Audio first = slice(out, 0, split);
    Audio second = slice(out, split + 0.02, 1.0);
    for (int channel = 0; channel < out.info.channels; ++channel) {
        EXPECT_NEAR(toneFrequency(first, channel), c.first.frequency, c.first.frequency * 0.02);
        EXPECT_NEAR(toneFrequency(second, channel), c.second.frequency, c.second.frequency * 0.02);
        // Mono is copied to both sides and stereo averaged: the tone keeps its level.
        EXPECT_NEAR(rms(second, channel), rms(first, channel), rms(first, channel) * 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codec, FormatChange,
    ::testing::Values(
        JoinCase{"Mono24kThenStereo22k",
                 {.rate = 24000, .channels = 1, .frames = 3 * 24000, .frequency = 440},
                 {.rate = 22050, .channels = 2, .frames = 3 * 22050, .frequency = 660}},
        JoinCase{"Stereo22kThenMono24k",
                 {.rate = 22050, .channels = 2, .frames = 3 * 22050, .frequency = 440},
                 {.rate = 24000, .channels = 1, .frames = 3 * 24000, .frequency = 660}},
        JoinCase{"Stereo44kThenMono22k",
                 {.rate = 44100, .channels = 2, .frames = 2 * 44100, .frequency = 440},
                 {.rate = 22050, .channels = 1, .frames = 2 * 22050, .frequency = 660}},
        JoinCase{"Mono16kThenMono24k",
                 {.rate = 16000, .channels = 1, .frames = 3 * 16000, .frequency = 440},
                 {.rate = 24000, .channels = 1, .frames = 3 * 24000, .frequency = 660}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tembrel::test
