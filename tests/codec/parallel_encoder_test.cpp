#include <fcntl.h>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/encode/mp3_frames.h"
#include "codec/encode/parallel_encoder.h"
#include "codec/output/output_sink.h"
#include "conversion/settings.h"
#include "tests/codec/codec_support.h"
#include "tests/codec/memory_reader.h"

namespace tembrel::test {
namespace {

constexpr int64_t kFrame = 1152;

enum class Sound { Music, TransientsAtJoins };

// Tones that step, a sweep and some noise, different in each channel; or the same with loud
// bursts that start a few samples before every segment boundary.
std::vector<float> makeSound(Sound sound, int channels, int rate, int64_t frames,
                             int segmentFrames) {
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    uint32_t seed = 12345;
    const double pi = std::acos(-1.0);
    for (int64_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            double noise = (static_cast<double>(seed >> 8) / (1u << 24) - 0.5) * 0.1;
            double note = 220.0 * (c + 1) * std::pow(2.0, std::floor(std::fmod(t * 4, 12)) / 12);
            double sweep = 200 + 3000 * std::fmod(t, 3.0);
            double v =
                0.3 * std::sin(2 * pi * note * t) + 0.15 * std::sin(2 * pi * sweep * t) + noise;
            if (sound == Sound::TransientsAtJoins) {
                int64_t period = segmentFrames * (rate >= 32000 ? kFrame : kFrame / 2);
                int64_t since = (i + 300) % period;
                v += since < 2000 ? 0.5 * std::exp(-since / 300.0) * (seed & 1 ? 1 : -1) : 0.0;
            }
            samples[static_cast<size_t>(i * channels + c)] = static_cast<float>(v);
        }
    }
    return samples;
}

struct Encoded {
    std::vector<unsigned char> bytes;
    int64_t fallbacks = 0;
    int64_t moves = 0;
    int64_t merges = 0;
    int64_t writerFrames = 0;
};

Encoded encodeSegmented(const std::vector<float>& samples, const Mp3StreamSettings& settings,
                        const SegmentLayout& layout, int threads) {
    TempFolder dir;
    std::string path = dir.file("out.mp3");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    Encoded result;
    {
        OutputSink sink(fd);
        ParallelEncoder encoder(settings, layout, threads, sink, [&] {
            return std::make_unique<MemoryReader>(samples, settings.channels);
        });
        bool ok = encoder.start(infoFrameFor(settings), 576);
        const int64_t frames = static_cast<int64_t>(samples.size()) / settings.channels;
        // Uneven pieces, as the input is read.
        for (int64_t at = 0; ok && at < frames; at += 3001) {
            ok = encoder.advance(std::min<int64_t>(3001, frames - at));
        }
        ok = ok && encoder.finish() && sink.flush();
        EXPECT_TRUE(ok) << encoder.error();
        result.fallbacks = encoder.fallbacks();
        result.moves = encoder.moves();
        result.merges = encoder.merges();
        result.writerFrames = encoder.writerFrames();
    }
    ::close(fd);
    std::string bytes = readBytes(path);
    result.bytes.assign(bytes.begin(), bytes.end());
    return result;
}

bool startsWithInfoFrame(const std::vector<unsigned char>& bytes,
                         const std::vector<Mp3Frame>& frames) {
    return !frames.empty() && frames[0].mainDataBytes == 0 &&
           std::memcmp(&bytes[static_cast<size_t>(frames[0].sideInfoEnd)], "Info", 4) == 0;
}

// Every frame's main data lies in bytes that the stream holds, after the data of the frame
// before it and within its own frame.
void expectConsistentReservoir(const std::vector<unsigned char>& bytes) {
    std::vector<Mp3Frame> frames = parseMp3Frames(bytes.data(), bytes.size());
    ASSERT_GT(frames.size(), 2u);
    size_t end = frames.back().offset + static_cast<size_t>(frames.back().size);
    EXPECT_EQ(end, bytes.size()) << "bytes after the last frame";
    // The info frame is no reservoir.
    size_t first = startsWithInfoFrame(bytes, frames) ? 1 : 0;
    int64_t previousEnd = frames[first].dataAreaAt;
    for (size_t i = first; i < frames.size(); ++i) {
        const Mp3Frame& f = frames[i];
        ASSERT_GE(f.dataStart(), previousEnd) << "frame " << i << " reaches back too far";
        ASSERT_LE(f.dataEnd(), f.dataAreaAt + f.dataAreaSize()) << "frame " << i;
        previousEnd = f.dataEnd();
    }
}

// The decoded samples, lined up with the input: a stream without an info frame (libmp3lame
// writes none at the lowest bitrates) starts with the encoder's and the decoder's delay.
uint32_t bigEndian(const unsigned char* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

uint16_t crc16(const unsigned char* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// The info frame counts the frames and bytes that follow, and its two CRCs (of the audio and
// of itself) hold, as decoders that check them expect.
void expectInfoFrameCounts(const std::vector<unsigned char>& bytes) {
    std::vector<Mp3Frame> frames = parseMp3Frames(bytes.data(), bytes.size());
    ASSERT_TRUE(startsWithInfoFrame(bytes, frames));
    const unsigned char* info = &bytes[static_cast<size_t>(frames[0].sideInfoEnd)];
    const unsigned char* lame = info + 120;
    EXPECT_EQ(bigEndian(info + 8), frames.size() - 1);
    EXPECT_EQ(bigEndian(info + 12), bytes.size());
    EXPECT_EQ(bigEndian(lame + 28), bytes.size());
    const size_t audio = static_cast<size_t>(frames[0].size);
    EXPECT_EQ((lame[32] << 8) | lame[33], crc16(&bytes[audio], bytes.size() - audio));
    EXPECT_EQ((lame[34] << 8) | lame[35],
              crc16(bytes.data(), static_cast<size_t>(lame + 34 - bytes.data())));
}

std::vector<float> decode(const std::vector<unsigned char>& bytes, int channels, int rate,
                          size_t inputSamples) {
    TempFolder dir;
    std::string path = dir.file("in.mp3");
    writeBytes(path, std::string(bytes.begin(), bytes.end()));
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);
    std::vector<float> out;
    if (mpg123_open(handle, path.c_str()) == MPG123_OK) {
        std::vector<float> buffer(8192);
        for (;;) {
            size_t done = 0;
            int status = mpg123_read(handle, buffer.data(), buffer.size() * sizeof(float), &done);
            out.insert(out.end(), buffer.begin(),
                       buffer.begin() + static_cast<ptrdiff_t>(done / sizeof(float)));
            if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
                break;
            }
        }
    }
    mpg123_delete(handle);
    if (!startsWithInfoFrame(bytes, parseMp3Frames(bytes.data(), bytes.size())) &&
        out.size() >= inputSamples + (576 + 529) * static_cast<size_t>(channels)) {
        out.erase(out.begin(), out.begin() + (576 + 529) * channels);
        out.resize(inputSamples);
    }
    return out;
}

double snr(const std::vector<float>& input, const std::vector<float>& decoded, size_t from,
           size_t to) {
    double signal = 0;
    double noise = 0;
    for (size_t i = from; i < to; ++i) {
        double d = input[i] - decoded[i];
        signal += input[i] * input[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / std::max(noise, 1e-12));
}

// The worst SNR of the windows of one frame that a join may touch (from just before a segment
// boundary to past the overlap), or of all windows.
double worstWindow(const std::vector<float>& input, const std::vector<float>& decoded,
                   const Mp3StreamSettings& settings, int segmentFrames, bool nearJoinsOnly) {
    double worst = 1e9;
    const size_t window = static_cast<size_t>(frameSamples(settings) * settings.channels);
    for (size_t w = 0; (w + 1) * window <= input.size(); ++w) {
        int64_t inSegment = static_cast<int64_t>(w) % segmentFrames;
        bool near = static_cast<int64_t>(w) >= segmentFrames &&
                    (inSegment < 24 || inSegment > segmentFrames - 3);
        if (near || !nearJoinsOnly) {
            worst = std::min(worst, snr(input, decoded, w * window, (w + 1) * window));
        }
    }
    return worst;
}

// What one encoder instance makes of the whole input.
Encoded encodeWhole(const std::vector<float>& input, const Mp3StreamSettings& settings) {
    SegmentLayout layout = segmentLayout(settings);
    layout.segmentFrames = static_cast<int>(
        static_cast<int64_t>(input.size()) / settings.channels / frameSamples(settings) + 1);
    return encodeSegmented(input, settings, layout, 1);
}

// Decoded to the input's length, the whole within a little of one encoder's SNR, and no window
// near a join more than 1 dB below one encoder's worst.
void expectQualityOfOneEncoder(const std::vector<float>& input, const Encoded& encoded,
                               const Mp3StreamSettings& settings, int segmentFrames) {
    std::vector<float> decoded =
        decode(encoded.bytes, settings.channels, settings.rate, input.size());
    ASSERT_EQ(decoded.size(), input.size());
    std::vector<float> single =
        decode(encodeWhole(input, settings).bytes, settings.channels, settings.rate, input.size());
    ASSERT_EQ(single.size(), input.size());
    double whole = snr(input, decoded, 0, input.size());
    double wholeSingle = snr(input, single, 0, input.size());
    double worst = worstWindow(input, decoded, settings, segmentFrames, true);
    double worstSingle = worstWindow(input, single, settings, segmentFrames, false);
    // Joins every few frames, as here, cost more of the whole than real segments do.
    EXPECT_GT(whole, wholeSingle - 0.3);
    EXPECT_GT(worst, worstSingle - 1);
}

struct SegmentCase {
    const char* name;
    Sound sound;
    int channels;
    int rate;
    int bitrate;
    int overlapFrames;
    int64_t frames;         // of the input, in sample frames
    int searchFrames = -1;  // the layout's where -1
};

void PrintTo(const SegmentCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr int kSegment = 24;

class SegmentedEncode : public ::testing::TestWithParam<SegmentCase> {};

// The same bytes at every thread count, a stream every frame of which finds its main data,
// exactly the input's length decoded, and no window near a join worse than the rest.
TEST_P(SegmentedEncode, IsTheSameAtAnyThreadCountAndDecodesWhole) {
    const SegmentCase& c = GetParam();
    Mp3StreamSettings settings{c.channels, c.rate, c.bitrate, 2};
    SegmentLayout layout = segmentLayout(settings);
    layout.segmentFrames = kSegment;
    layout.overlapFrames = c.overlapFrames;
    if (c.searchFrames >= 0) {
        layout.searchFrames = c.searchFrames;
    }
    std::vector<float> input = makeSound(c.sound, c.channels, c.rate, c.frames, kSegment);
    Encoded one = encodeSegmented(input, settings, layout, 1);
    for (int threads : {2, 3, 8}) {
        EXPECT_TRUE(encodeSegmented(input, settings, layout, threads).bytes == one.bytes)
            << threads << " threads";
    }
    expectConsistentReservoir(one.bytes);
    if (!infoFrameFor(settings).empty()) {
        expectInfoFrameCounts(one.bytes);
    }
    expectQualityOfOneEncoder(input, one, settings, kSegment);
    if (c.overlapFrames == 0) {
        // Every segment merged into the one before: one encoder's stream, byte for byte.
        EXPECT_GT(one.merges, 0);
        EXPECT_TRUE(one.bytes == encodeWhole(input, settings).bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codec, SegmentedEncode,
    ::testing::Values(
        SegmentCase{"Stereo", Sound::Music, 2, 44100, 128, 16, 10 * kSegment* kFrame + 77},
        SegmentCase{"Mono", Sound::Music, 1, 44100, 64, 16, 10 * kSegment* kFrame - 1},
        SegmentCase{"Stereo48k", Sound::Music, 2, 48000, 192, 16, 8 * kSegment* kFrame},
        // MPEG-2 and 2.5: frames of 576 samples.
        SegmentCase{"Mpeg2At22k", Sound::TransientsAtJoins, 2, 22050, 64, 16,
                    10 * kSegment* kFrame / 2 + 3},
        SegmentCase{"Mpeg25At11kMono", Sound::Music, 1, 11025, 48, 16, 10 * kSegment* kFrame / 2},
        SegmentCase{"TransientAtEveryJoin", Sound::TransientsAtJoins, 2, 44100, 128, 16,
                    10 * kSegment* kFrame + 1},
        // No overlap and no search past it leave no frame to join at, so each segment merges
        // into the one before.
        SegmentCase{"NoRoomToJoin", Sound::TransientsAtJoins, 2, 44100, 128, 0,
                    6 * kSegment* kFrame, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct FallbackCase {
    const char* name;
    int quality;
    int segmentFrames;
    bool moves;  // whether the join moves the next instance's main data, else a later frame joins
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class OverlapWithoutAJoin : public ::testing::TestWithParam<FallbackCase> {};

// Music on which some overlaps offer no frame to join at. Without the search past them (as
// before it), the next segment merges into the one before, encoded again on the writing
// thread; with it, the next instance's main data moves later or a later frame joins: no
// merge, fewer frames on the writing thread, the same bytes at every thread count and a stream
// that decodes to the input's length.
TEST_P(OverlapWithoutAJoin, CostsAFewFramesNotASegment) {
    const FallbackCase& c = GetParam();
    Mp3StreamSettings settings{2, 44100, 128, c.quality};
    SegmentLayout layout = segmentLayout(settings);
    layout.segmentFrames = c.segmentFrames;
    std::vector<float> input =
        makeSound(Sound::Music, 2, 44100, 2000 * kFrame + 99, c.segmentFrames);
    SegmentLayout without = layout;
    without.searchFrames = 0;
    Encoded merged = encodeSegmented(input, settings, without, 3);
    EXPECT_GT(merged.fallbacks, 0);
    EXPECT_EQ(merged.merges, merged.fallbacks);

    Encoded one = encodeSegmented(input, settings, layout, 1);
    EXPECT_GT(one.fallbacks, 0);
    EXPECT_EQ(one.moves > 0, c.moves);
    EXPECT_EQ(one.merges, 0);
    EXPECT_LT(one.writerFrames, merged.writerFrames);
    for (int threads : {2, 3, 8}) {
        EXPECT_TRUE(encodeSegmented(input, settings, layout, threads).bytes == one.bytes)
            << threads << " threads";
    }
    expectConsistentReservoir(one.bytes);
    expectInfoFrameCounts(one.bytes);
    expectQualityOfOneEncoder(input, one, settings, c.segmentFrames);
}

INSTANTIATE_TEST_SUITE_P(Codec, OverlapWithoutAJoin,
                         ::testing::Values(FallbackCase{"MainDataMoved", 2, 64, true},
                                           FallbackCase{"ALaterFrameJoins", 7, 80, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every bitrate the window offers, at 44.1 kHz: from 32 kbit/s, where the reservoir spans
// several frames, to 320, where there is none.
TEST(SegmentedEncode, EveryBitrateOfTheWindowJoinsCleanly) {
    std::vector<float> input =
        makeSound(Sound::TransientsAtJoins, 2, 44100, 6 * kSegment * kFrame + 5, kSegment);
    for (const SettingEntry& entry : kBitrateEntries) {
        SCOPED_TRACE(entry.value);
        Mp3StreamSettings settings{2, 44100, entry.value, 2};
        SegmentLayout layout = segmentLayout(settings);
        layout.segmentFrames = kSegment;
        Encoded encoded = encodeSegmented(input, settings, layout, 3);
        expectConsistentReservoir(encoded.bytes);
        expectQualityOfOneEncoder(input, encoded, settings, kSegment);
    }
}

// A read that fails in a segment's audio fails the stream with the read's errno, at any thread
// count, whether the segment is the first, one in the middle or the last.
TEST(SegmentedEncode, AFailedReadFailsTheStreamWithItsError) {
    class FailingReader : public SegmentReader {
      public:
        FailingReader(const std::vector<float>& samples, int64_t failAt)
            : m_memory(samples, 2), m_failAt(failAt) {}
        bool read(int64_t at, int64_t frames, float* into) override {
            return at + frames <= m_failAt && m_memory.read(at, frames, into);
        }
        int error() const override { return EIO; }

      private:
        MemoryReader m_memory;
        int64_t m_failAt;
    };
    const int64_t frames = 6 * kSegment * kFrame;
    std::vector<float> input = makeSound(Sound::Music, 2, 44100, frames, kSegment);
    Mp3StreamSettings settings{2, 44100, 128, 2};
    SegmentLayout layout = segmentLayout(settings);
    layout.segmentFrames = kSegment;
    for (int64_t failAt : {int64_t{100}, 3 * kSegment * kFrame, frames - 10}) {
        for (int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << failAt << " " << threads);
            TempFolder dir;
            int fd = ::open(dir.file("out.mp3").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            {
                OutputSink sink(fd);
                ParallelEncoder encoder(settings, layout, threads, sink, [&] {
                    return std::make_unique<FailingReader>(input, failAt);
                });
                bool ok = encoder.start(infoFrameFor(settings), 576);
                for (int64_t at = 0; ok && at < frames; at += 5000) {
                    ok = encoder.advance(std::min<int64_t>(5000, frames - at));
                }
                EXPECT_FALSE(ok && encoder.finish());
                EXPECT_EQ(encoder.inputError(), EIO);
            }
            ::close(fd);
        }
    }
}

}  // namespace
}  // namespace tembrel::test
