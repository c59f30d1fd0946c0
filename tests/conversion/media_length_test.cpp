/*
 * Checks that wavLength and mp3Length work out seconds, sample rate and channels from a file's
 * leading bytes and its total size. The headers are built byte by byte and the audio is mostly
 * just counted in the size passed along, so long recordings cost no memory. Small builders nest:
 * integers go into chunks, and chunks into a RIFF header. Each test also feeds input that must
 * give no length.
 */
#include "conversion/ahead/media_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tembrel {
namespace {

// Lowest byte first, as RIFF stores numbers: little(0x31, 2) gives 31 00. At most 4 bytes, since a
// shift by 32 or more is undefined for this type.
std::string little(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return out;
}

// Highest byte first, the order of MP3 frame headers and Xing fields.
std::string big(std::uint32_t value) {
    std::string out;
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return out;
}

// The size field leaves out the pad byte: "INFOodd" is recorded as 7 but takes up 8, so a reader
// must round up to find the next chunk.
std::string chunk(const std::string& id, const std::string& body) {
    return id + little(static_cast<std::uint32_t>(body.size()), 4) + body +
           (body.size() % 2 ? std::string(1, '\0') : std::string());
}

std::string fmt(int tag, int channels, int rate, int bytesPerSecond, int blockAlign, int bits) {
    return chunk("fmt ", little(tag, 2) + little(channels, 2) + little(rate, 4) +
                             little(bytesPerSecond, 4) + little(blockAlign, 2) + little(bits, 2));
}

// The header of a WAV up to its data chunk's size field; the data is counted, not held.
std::string wavHead(const std::string& chunks, std::uint32_t dataBytes) {
    const std::string body = "WAVE" + chunks + "data" + little(dataBytes, 4);
    // RIFF counts all that follows its size field. With 0xFFFFFFFF data bytes the sum wraps: a
    // 36-byte body gives 35.
    return "RIFF" + little(static_cast<std::uint32_t>(body.size() + dataBytes), 4) + body;
}

TEST(WavLength, FromTheDataOverTheBytesPerSecondCompressedOrNot) {
    const std::string pcm = fmt(1, 2, 44100, 176400, 4, 16);
    const std::string gsm = fmt(0x31, 1, 8000, 1625, 65, 0);
    const std::string fact = chunk("fact", little(16000000, 4));
    const std::string list = chunk("LIST", "INFOodd");  // padded to an even size
    struct Case {
        const char* name;
        std::string head;
        std::uint64_t fileBytes;
        double seconds;
        int rate;
        int channels;
    };
    const std::string cd = wavHead(pcm, 176400 * 3);
    const std::string phone = wavHead(gsm + fact + list, 1625 * 2000);
    // The data size exceeds the file, so the length must come from the bytes after the header:
    // 176400 / 176400 = 1 s.
    const std::string stream = wavHead(pcm, 0xFFFFFFFF);
    const Case cases[] = {
        {.name = "PCM",
         .head = cd,
         .fileBytes = cd.size() + 176400 * 3,
         .seconds = 3.0,
         .rate = 44100,
         .channels = 2},
        {.name = "GSM with fact and LIST",
         .head = phone,
         .fileBytes = phone.size() + 1625 * 2000,
         .seconds = 2000.0,
         .rate = 8000,
         .channels = 1},
        {.name = "size never filled in",
         .head = stream,
         .fileBytes = stream.size() + 176400,
         .seconds = 1.0,
         .rate = 44100,
         .channels = 2},
    };
    for (const Case& c : cases) {
        const auto length = wavLength(c.head, c.fileBytes);
        ASSERT_TRUE(length) << c.name;
        EXPECT_DOUBLE_EQ(length->seconds, c.seconds) << c.name;
        EXPECT_EQ(length->rate, c.rate) << c.name;
        EXPECT_EQ(length->channels, c.channels) << c.name;
    }
}

TEST(WavLength, NothingForWhatIsNoWavOrHasNoFormatBeforeItsData) {
    EXPECT_FALSE(wavLength("0123456789", 10));
    EXPECT_FALSE(wavLength(wavHead("", 100), 200));
    // Zero bytes per second leaves nothing to divide by.
    EXPECT_FALSE(wavLength(wavHead(fmt(1, 2, 44100, 0, 4, 16), 100), 200));
    // 30 bytes end inside the fmt body, two bytes into its bytes-per-second field.
    const std::string truncated = wavHead(fmt(1, 2, 44100, 176400, 4, 16), 100).substr(0, 30);
    EXPECT_FALSE(wavLength(truncated, 30));
}

// MPEG-1 layer III, 44.1 kHz, 128 kbit/s, stereo; MPEG-2 layer III, 24 kHz, 64 kbit/s, mono.
constexpr std::uint32_t kMpeg1Frame = 0xFFFB9000;
constexpr std::uint32_t kMpeg2MonoFrame = 0xFFF384C0;

TEST(Mp3Length, FromTheFirstFrameAfterAnyTagOrFromItsFrameCount) {
    // Explicit lengths keep the zero bytes, which would otherwise end the literals. The size 0x64
    // excludes the 10-byte tag header, so audio starts at 110.
    const std::string id3 = std::string("ID3\x04\x00\x00", 6) + std::string("\x00\x00\x00\x64", 4) +
                            std::string(100, '\0');
    // For MPEG-1 stereo, Xing follows 32 bytes of side information; flag 1 announces the frame
    // count.
    const std::string xing = big(kMpeg1Frame) + std::string(32, '\0') + "Xing" + big(1) +
                             big(1000) + std::string(100, '\0');
    struct Case {
        const char* name;
        std::string head;
        std::uint64_t fileBytes;
        double seconds;
        int rate;
        int channels;
    };
    // Without a count, bytes after the tag or junk go over the bit rate: 160000 * 8 / 128000 = 10
    // s. With one, 1000 frames of 1152 samples give about 26.1 s, where the bit rate would say
    // 62.5.
    const Case cases[] = {
        {.name = "CBR after a tag",
         .head = id3 + big(kMpeg1Frame) + std::string(400, '\0'),
         .fileBytes = 110 + 160000,
         .seconds = 10.0,
         .rate = 44100,
         .channels = 2},
        {.name = "frame count",
         .head = xing,
         .fileBytes = 1000000,
         .seconds = 1000.0 * 1152 / 44100,
         .rate = 44100,
         .channels = 2},
        {.name = "MPEG-2 mono after junk",
         .head = "junk" + big(kMpeg2MonoFrame) + std::string(200, '\0'),
         .fileBytes = 4 + 80000,
         .seconds = 10.0,
         .rate = 24000,
         .channels = 1},
    };
    for (const Case& c : cases) {
        const auto length = mp3Length(c.head, c.fileBytes);
        ASSERT_TRUE(length) << c.name;
        EXPECT_DOUBLE_EQ(length->seconds, c.seconds) << c.name;
        EXPECT_EQ(length->rate, c.rate) << c.name;
        EXPECT_EQ(length->channels, c.channels) << c.name;
    }
    EXPECT_FALSE(mp3Length("no audio in here", 16));
    EXPECT_FALSE(mp3Length(big(0xFFFE0000) + std::string(100, '\0'), 104));  // layer I
}

}  // namespace
}  // namespace tembrel
