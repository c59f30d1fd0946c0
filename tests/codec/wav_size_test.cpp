#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "codec/byte_order.h"
#include "codec/encode/sndfile_io.h"
#include "codec/encode/wav_length.h"
#include "codec/input_file.h"
#include "tests/codec/codec_support.h"

// WAVs whose 32-bit sizes cannot tell how much audio they hold: a writer to a pipe left a size
// meaning "unknown", or the true size past 4 GiB wrapped. They are sparse files of a small header
// and a few bytes at the end, so that libsndfile sees their whole length without one being written.
namespace tembrel::test {
namespace {

constexpr int64_t k4GiB = int64_t{1} << 32;

struct Fmt {
    uint16_t tag = 1;  // PCM
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t blockAlign = 4;
    uint16_t bits = 16;
    uint16_t samplesPerBlock = 0;  // for ADPCM, with its extra bytes
};

std::string le32(uint32_t value) {
    std::string bytes(4, '\0');
    putLittleEndian32(reinterpret_cast<unsigned char*>(bytes.data()), value);
    return bytes;
}
std::string le16(uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string header(uint32_t riffSize, const Fmt& fmt, uint32_t dataSize) {
    std::string body = le16(fmt.tag) + le16(fmt.channels) + le32(fmt.rate) +
                       le32(fmt.rate * fmt.blockAlign) + le16(fmt.blockAlign) + le16(fmt.bits);
    if (fmt.samplesPerBlock > 0) {
        body += le16(2) + le16(fmt.samplesPerBlock);
    }
    return "RIFF" + le32(riffSize) + "WAVE" + "fmt " + le32(static_cast<uint32_t>(body.size())) +
           body + "data" + le32(dataSize);
}

// header, then dataBytes of audio (zeros but its last 4 bytes, and audio at audioAt), then
// trailer. False where the file system would store the zeros.
bool writeSparse(const std::string& path, const std::string& head, int64_t dataBytes,
                 const std::string& trailer = "", const std::string& audio = "",
                 int64_t audioAt = 0) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int64_t dataEnd = static_cast<int64_t>(head.size()) + dataBytes;
    const std::string last = "\x01\x02\x03\x04" + trailer;
    bool ok =
        fd >= 0 && write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
        ftruncate(fd, dataEnd + static_cast<int64_t>(trailer.size())) == 0 &&
        pwrite(fd, last.data(), last.size(), dataEnd - 4) == static_cast<ssize_t>(last.size()) &&
        pwrite(fd, audio.data(), audio.size(), static_cast<int64_t>(head.size()) + audioAt) ==
            static_cast<ssize_t>(audio.size());
    struct stat st {};
    ok = ok && fstat(fd, &st) == 0 && st.st_blocks * 512 < (int64_t{64} << 20);
    if (fd >= 0) {
        close(fd);
    }
    return ok;
}

struct SizeCase {
    const char* name;
    uint32_t riffSize;
    uint32_t dataSize;
    int64_t dataBytes;  // what the file holds
    std::string trailer = "";
    int64_t expectedBytes = -1;    // the audio read; dataBytes when -1
    std::string atStatedEnd = "";  // audio where the data size field says it ends
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class SizePastItsField : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizePastItsField, IsReadToTheEndOfItsData) {
    const SizeCase& c = GetParam();
    TempFolder dir;
    std::string path = dir.file("in.wav");
    if (!writeSparse(path, header(c.riffSize, Fmt{}, c.dataSize), c.dataBytes, c.trailer,
                     c.atStatedEnd, c.dataSize)) {
        GTEST_SKIP() << "no sparse files here";
    }
    InputFile input;
    ASSERT_FALSE(input.open(path));
    SndfileInput view = sndfileInput(input, readWavLength(input));
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> wav(
        sf_open_virtual(inputVirtualIo(), SFM_READ, &info, &view));
    ASSERT_TRUE(wav);
    const int64_t bytes = c.expectedBytes >= 0 ? c.expectedBytes : c.dataBytes;
    EXPECT_EQ(info.frames, bytes / 4);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    // The last frame, past where the size field would end the audio.
    short last[2] = {};
    ASSERT_EQ(sf_seek(wav.get(), bytes / 4 - 1, SEEK_SET), bytes / 4 - 1);
    ASSERT_EQ(sf_readf_short(wav.get(), last, 1), 1);
    if (c.expectedBytes < 0) {
        EXPECT_EQ(last[0], 0x0201);
        EXPECT_EQ(last[1], 0x0403);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codec, SizePastItsField,
    ::testing::Values(
        // ffmpeg's muxer past 4 GiB, and any writer into a pipe.
        SizeCase{"AllOnes", 0xFFFFFFFFu, 0xFFFFFFFFu, k4GiB + 4000},
        // A writer into a pipe that leaves the sizes at 0.
        SizeCase{"Zero", 0, 0, k4GiB + 4000},
        // sox's size for a stream of unknown length.
        SizeCase{"SoxUnspecified", 0x7FFFF000u + 36, 0x7FFFF000u, (int64_t{1} << 31) + 4000},
        // sox 14.4.2 past 4 GiB: the true sizes modulo 2^32.
        SizeCase{"Wrapped", 4000 + 36, 4000, k4GiB + 4000},
        SizeCase{"WrappedTwice", 4000 + 36, 4000, 2 * k4GiB + 4000},
        // A chunk after the data, where the wrapped size puts it.
        SizeCase{"WrappedBeforeAChunk", 4000 + 36 + 12, 4000, k4GiB + 4000,
                 "LIST" + le32(4) + "INFO"},
        // Audio that looks like a chunk's header where the wrapped size ends: no chunks follow.
        SizeCase{"WrappedAtAudioLikeAChunk", 4000 + 36, 4000, k4GiB + 4000, "", -1,
                 "abcd" + le32(16)},
        // An honest size stays what it says, whatever follows.
        SizeCase{"Honest", 4000 + 36, 4000, 8000, "", 4000}),
    [](const auto& info) { return std::string(info.param.name); });

// A subtype that libsndfile reads only up to the 32-bit size: the part read is encoded and the
// rest is said.
TEST(SizePastItsField, WrappedImaAdpcmWarnsOfWhatIsLeft) {
    TempFolder dir;
    std::string path = dir.file("in.wav");
    const Fmt ima{.tag = 0x11,
                  .channels = 1,
                  .rate = 8000,
                  .blockAlign = 256,
                  .bits = 4,
                  .samplesPerBlock = 505};
    const uint32_t stated = 256 * 40;
    if (!writeSparse(path, header(stated + 40, ima, stated), k4GiB + stated)) {
        GTEST_SKIP() << "no sparse files here";
    }
    RunResult result = runCodec({"-q", "7", "-b", "64", path, dir.file("out.mp3")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const int64_t whole = (k4GiB + stated) / 256 * 505;
    EXPECT_EQ(result.err,
              "codec: " + path + ": warning: the data size of a WAV over 4 GiB wrapped: " +
                  std::to_string(40 * 505) + " of " + std::to_string(whole) + " frames read\n");
}

}  // namespace
}  // namespace tembrel::test
