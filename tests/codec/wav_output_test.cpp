/*
 * Checks the WAV files that decoding produces, once through the whole codec program and once
 * through WavWriter alone. The first test encodes a generated WAV to MP3, decodes it into a file
 * or a FIFO, and compares header bytes, samples and the findings of outside readers with mpg123's
 * result. The second writes samples straight to a descriptor under a small size limit and reads
 * the file back. Both take their cases from a table and keep their files in a TempFolder of their
 * own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "codec/decode/wav_writer.h"
#include "codec/output/output_sink.h"
#include "tests/codec/codec_support.h"

namespace tembrel::test {
namespace {

// Builds the value from the highest byte down, so 2C 01 00 00 gives 0x12C, which is 300. There is
// no bounds check: the caller must know that 4 bytes exist from at on.
uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

std::string trimmedOut(const RunResult& result) {
    std::string out = result.out;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct HeaderCase {
    const char* name;
    // The tool and its arguments that make IN.mp3 from IN.wav.
    std::vector<std::string> encoder;
    WavParams params;
    bool throughFifo;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class WavHeader : public ::testing::TestWithParam<HeaderCase> {};

// Readers that know only plain PCM WAV (Python's wave module, file) must take what we decode,
// and it must hold the samples that mpg123 decodes.
TEST_P(WavHeader, IsPlainPcmWithFmtFirstAndTheSamplesOfMpg123) {
    const HeaderCase& c = GetParam();
    if (!haveTool(c.encoder[0]) || !haveTool("python3") || !haveTool("file")) {
        GTEST_SKIP() << "needs " << c.encoder[0] << ", python3 and file";
    }
    TempFolder dir;
    writeWav(dir.file("in.wav"), c.params);
    std::vector<std::string> encoder;
    for (const auto& a : c.encoder) {
        // Only an argument that is exactly IN or OUT is replaced; the paths are not known until
        // the temporary folder exists.
        encoder.push_back(a == "IN" ? dir.file("in.wav") : a == "OUT" ? dir.file("in.mp3") : a);
    }
    ASSERT_EQ(run(encoder).exitCode, 0);
    std::string output = dir.file("out.wav");
    // Opening a FIFO for writing waits until someone has it open for reading, so the reader has to
    // be there before the codec starts.
    std::optional<FifoReader> reader;
    if (c.throughFifo) {
        ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
        reader.emplace(dir.file("fifo"), output);
    }
    RunResult result =
        runCodec({"--decode", dir.file("in.mp3"), c.throughFifo ? dir.file("fifo") : output});
    if (reader) {
        reader->finish();
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(run({"mpg123", "-q", "-w", dir.file("ref.wav"), dir.file("in.mp3")}).exitCode, 0);

    std::string bytes = readBytes(output);
    // The header checks below index up to byte 43.
    ASSERT_GE(bytes.size(), 44u);
    if (c.throughFifo) {
        // A stream cannot go back to write the sizes: they stay "unknown". Filled in, the rest
        // must be the WAV that a file gets.
        EXPECT_EQ(le32(bytes, 4), 0xFFFFFFFFu);
        EXPECT_EQ(le32(bytes, 40), 0xFFFFFFFFu);
        auto put = [&](size_t at, uint32_t value) {
            for (size_t i = 0; i < 4; ++i) {
                bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
            }
        };
        // The RIFF size leaves out the first 8 bytes and the data size the whole 44-byte header: a
        // file of 444 bytes gets 436 and 400.
        put(4, static_cast<uint32_t>(bytes.size() - 8));
        put(40, static_cast<uint32_t>(bytes.size() - 44));
        writeBytes(output, bytes);
    }
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    // The tag takes only two bytes and the channel count follows it, so stereo PCM reads as
    // 0x00020001 before the mask.
    EXPECT_EQ(le32(bytes, 20) & 0xFFFF, 1u) << "format tag";

    Audio ours = readAudio(output);
    Audio reference = readAudio(dir.file("ref.wav"));
    EXPECT_EQ(ours.frames(), reference.frames());
    EXPECT_TRUE(ours.samples == reference.samples);
    RunResult python =
        run({"python3", "-c",
             "import sys, wave\n"
             "w = wave.open(sys.argv[1])\n"
             "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n",
             output});
    // The 2 in the middle is the sample width in bytes.
    EXPECT_EQ(trimmedOut(python), std::to_string(reference.info.channels) + " 2 " +
                                      std::to_string(reference.info.samplerate) + " " +
                                      std::to_string(reference.frames()))
        << python.err;
    RunResult file = run({"file", "-b", output});
    EXPECT_NE(file.out.find("Microsoft PCM, 16 bit"), std::string::npos) << file.out;
}

INSTANTIATE_TEST_SUITE_P(
    Codec, WavHeader,
    ::testing::Values(
        HeaderCase{"LameStereo44k", {"lame", "--quiet", "-b", "128", "IN", "OUT"}, {}, false},
        HeaderCase{"LameMono8k",
                   {"lame", "--quiet", "-b", "32", "IN", "OUT"},
                   {.rate = 8000, .channels = 1, .frames = 8000},
                   false},
        HeaderCase{"FfmpegWithTagsStereo48k",
                   {"ffmpeg", "-loglevel", "error", "-i", "IN", "-metadata", "title=A Title",
                    "-metadata", "date=2003-05-01", "-b:a", "192k", "OUT"},
                   {.rate = 48000, .frames = 48000},
                   false},
        HeaderCase{"IntoAFifo", {"lame", "--quiet", "-b", "128", "IN", "OUT"}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    uint64_t limit;
    bool reserve;
    WavWriter::End end;
    const char* secondChunk;  // at byte 12
    int format;               // as libsndfile reads it back
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class WavSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// A RIFF header holds at most 4 GiB; the writer is given a smaller limit to show what it does
// past it without writing gigabytes.
TEST_P(WavSizeLimit, WritesRf64OnlyPastTheLimitAndOnlyWithRoomForIt) {
    const LimitCase& c = GetParam();
    TempFolder dir;
    std::string path = dir.file("out.wav");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 2000 samples are 1000 stereo frames and 4000 bytes, so a limit of 4000 leaves no room for a
    // header, while 1 << 20 has plenty.
    std::vector<short> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<short>(i * 7);
    }
    WavWriter::End end;
    {
        // The scope ends the writer and the sink before fd is closed. finish goes before flush so
        // that anything it still writes reaches the file too.
        OutputSink sink(fd);
        WavWriter writer(sink, c.limit);
        ASSERT_TRUE(writer.begin(22050, 2, {{"INAM", "A Title"}}, c.reserve));
        ASSERT_TRUE(writer.write(samples.data(), samples.size()));
        end = writer.finish();
        ASSERT_TRUE(sink.flush());
    }
    close(fd);
    EXPECT_EQ(end, c.end);
    // A file that is too long is judged by its End alone; secondChunk and format of that row are
    // not looked at.
    if (end != WavWriter::End::Done) {
        return;
    }
    EXPECT_EQ(readBytes(path).substr(12, 4), c.secondChunk);
    Audio back = readAudio(path);
    EXPECT_EQ(back.info.format & SF_FORMAT_TYPEMASK, c.format);
    EXPECT_EQ(back.frames(), 1000);
    EXPECT_EQ(readString(path, SF_STR_TITLE), "A Title");
    ASSERT_EQ(back.samples.size(), samples.size());
    // The last sample shows that the end was not cut off: 1999 * 7 = 13993, read back as a float
    // of about 0.427.
    EXPECT_FLOAT_EQ(back.samples[1999], static_cast<float>(1999 * 7) / 32768.0f);
}

// The last two rows differ in reserve and what follows from it: with room set aside the file
// becomes RF64, without it finish reports TooLong.
INSTANTIATE_TEST_SUITE_P(Codec, WavSizeLimit,
                         ::testing::Values(LimitCase{"Fits", 1 << 20, false, WavWriter::End::Done,
                                                     "fmt ", SF_FORMAT_WAV},
                                           LimitCase{"FitsWithRoomForRf64", 1 << 20, true,
                                                     WavWriter::End::Done, "fmt ", SF_FORMAT_WAV},
                                           LimitCase{"PastTheLimit", 4000, true,
                                                     WavWriter::End::Done, "ds64", SF_FORMAT_RF64},
                                           LimitCase{"PastTheLimitWithoutRoom", 4000, false,
                                                     WavWriter::End::TooLong, "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tembrel::test
