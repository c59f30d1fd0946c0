// Real conversions through the real window and the real codec, checked on the files.
#include <gtest/gtest.h>

#include <algorithm>

#include <QListWidget>
#include <cstdlib>
#include <map>

#include <sys/wait.h>

#include "e2e_support.h"

namespace tembrel::e2e {
namespace {

// All sources that use this length share it, so one expected frame count serves both the encoding
// and the decoding tests.
constexpr double kSeconds = 1.5;
// 1.5 s at 44100 Hz is 66150 frames. A frame holds one sample per channel, so the count is the
// same for mono and stereo, but it fits only tones written at writeToneWav's default rate.
constexpr long long kFrames = static_cast<long long>(kSeconds * 44100);

// An encoder adds at most a couple of frames of delay and padding; gapless info removes them.
void expectLengthNear(long long samples, long long expected) {
    // An MP3 frame at these rates holds 1152 samples per channel, so the tolerance is 2304. For
    // kFrames, 63846 to 68454 passes, and the 0 of a file that could not be read fails.
    EXPECT_NEAR(static_cast<double>(samples), static_cast<double>(expected), 2 * 1152.0);
}

// The two texts are looked up in the window's lists by exact match, so they must equal the items
// down to their blanks. kbps is the rate then expected in the finished file.
struct EncodeCase {
    const char* quality;
    const char* bitrate;
    int kbps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EncodeCase. A failing case is then shown by its texts instead of the raw bytes of the struct.
void PrintTo(const EncodeCase& row, std::ostream* out) {
    *out << row.quality << " / " << row.bitrate;
}

class WavToMp3 : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(WavToMp3, EncodesAtTheChosenBitrateAndKeepsTheLength) {
    TempFolder sources;
    TempFolder output;
    writeToneWav(sources / "take.wav", kSeconds);
    CodecFolder codec(CodecFolder::Kind::Real);
    BoxAnswerer boxes;
    Window window(codec);
    window.chooseMode(2);
    window.chooseQuality(GetParam().quality);
    window.chooseBitrate(GetParam().bitrate);
    window.setOutputFolder(q(output.path()));
    window.addFile(sources / "take.wav");
    window.convert();

    EXPECT_EQ(window.status(), "Done!");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    const Mp3Info mp3 = readMp3(output / "take.mp3");
    // With ok false the other fields still hold their zero defaults, so going on would only add
    // misleading failures.
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.bitrate, GetParam().kbps);
    EXPECT_EQ(mp3.rate, 44100);
    EXPECT_EQ(mp3.channels, 2);
    expectLengthNear(mp3.samples, kFrames);
    EXPECT_TRUE(fs::exists(sources / "take.wav"));
    // Comparing the whole listing, and not just looking for the MP3, also catches a temporary file
    // left beside it.
    EXPECT_EQ(listFolder(output.path()), std::vector<std::string>{"take.mp3"});
}

// The two blanks in "32  Kbit/s" and "96  Kbit/s" belong to the item texts. With a single blank
// the lookup would find nothing and the case would run without a chosen bitrate.
INSTANTIATE_TEST_SUITE_P(
    QualityAndBitrate, WavToMp3,
    ::testing::Values(EncodeCase{"High quality, slow (recommended)", "128 Kbit/s (recommended)",
                                 128},
                      EncodeCase{"Bad quality, but very fast", "32  Kbit/s", 32},
                      EncodeCase{"Very high quality, but very slow", "320 Kbit/s", 320},
                      EncodeCase{"Normal quality, normal speed", "96  Kbit/s", 96}));

// No mode is chosen here, so the test also relies on a new window starting in MP3 to WAV. Each
// pass builds its own folders and window, so nothing carries over from the pass without deletion.
TEST(Mp3ToWav, DecodesToPcmWavAndDeletesTheSourceOnlyWhenAsked) {
    for (const bool deleteSources : {false, true}) {
        SCOPED_TRACE(deleteSources ? "delete on" : "delete off");
        TempFolder sources;
        TempFolder output;
        writeToneWav(sources / "tone.wav", kSeconds, 44100, 1);
        // The upper-case ending checks that "song.MP3" is accepted as a source and that its ending
        // is replaced, giving "song.wav".
        writeMp3WithLame(sources / "tone.wav", sources / "song.MP3", {"-b", "128"});
        CodecFolder codec(CodecFolder::Kind::Real);
        BoxAnswerer boxes;
        Window window(codec);
        window.setDeleteSources(deleteSources);
        // The trailing slash is deliberate: the other tests give the folder without one, and both
        // spellings must lead to the same place.
        window.setOutputFolder(q(output.path()) + "/");
        window.addFile(sources / "song.MP3");
        window.convert();

        EXPECT_EQ(window.status(), "Done!");
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
        const WavInfo wav = readWav(output / "song.wav");
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.rate, 44100);
        EXPECT_EQ(wav.channels, 1);
        expectLengthNear(wav.frames, kFrames);
        EXPECT_EQ(fs::exists(sources / "song.MP3"), !deleteSources);
        EXPECT_EQ(window.entries().size(), 1) << "the run leaves the list as it was";
    }
}

// MP3 to MP3 goes through the temporary WAV; the tags travel with it.
TEST(Mp3ToMp3, IntoAnotherFolderAndInPlaceKeepsTagsAndLeavesNoTemporary) {
    // In place, the output has the same path as the source, so the run must replace the file it
    // has read. In the other pass the source has to stay as it was.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "into the sources' own folder" : "into another folder");
        TempFolder sources;
        TempFolder other;
        const fs::path output = inPlace ? sources.path() : other.path();
        writeToneWav(sources / "tone.wav", kSeconds);
        // The source has 192 kbit/s and the run asks for 64, so the bitrate read afterwards tells
        // a new encoding from the old file. The tags are ID3v2 because readMp3 takes title and
        // artist only from there.
        writeMp3WithLame(sources / "tone.wav", sources / "song.mp3",
                         {"-b", "192", "--tt", "Night Tune", "--ta", "Somebody", "--id3v2-only"});
        // Without this the listing of the in-place pass would hold tone.wav as well as song.mp3.
        fs::remove(sources / "tone.wav");
        const std::string before = readBytes(sources / "song.mp3");
        CodecFolder codec(CodecFolder::Kind::Real);
        BoxAnswerer boxes;
        Window window(codec);
        window.chooseMode(3);
        window.chooseQuality("Normal quality, normal speed");
        window.chooseBitrate("64  Kbit/s");
        window.setOutputFolder(q(output));
        window.addFile(sources / "song.mp3");
        window.convert();

        EXPECT_EQ(window.status(), "Done!");
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
        const Mp3Info mp3 = readMp3(output / "song.mp3");
        ASSERT_TRUE(mp3.ok);
        EXPECT_EQ(mp3.bitrate, 64);
        EXPECT_EQ(mp3.title, "Night Tune");
        EXPECT_EQ(mp3.artist, "Somebody");
        expectLengthNear(mp3.samples, kFrames);
        EXPECT_EQ(listFolder(output), std::vector<std::string>{"song.mp3"});
        if (!inPlace) {
            EXPECT_EQ(readBytes(sources / "song.mp3"), before) << "the source is untouched";
        }
    }
}

// Ten files in one run, in folders whose names need quoting in any shell.
TEST(Batch, TenFilesWithBlanksQuotesAndUtf8InTheirPaths) {
    TempFolder root;
    const fs::path sources = root / "in \"quoted\" 'folder' with blanks";
    // A shell would expand $HOME and run the text between the backticks, so a path that went
    // through one unquoted would end up elsewhere.
    const fs::path output = root / "out – ütf8 ✓ $HOME `x`";
    fs::create_directories(sources);
    fs::create_directories(output);
    // The tone lies in the root and not in the source folder, which can therefore be checked for
    // being empty at the end.
    writeToneWav(root / "tone.wav", 0.5);
    CodecFolder codec(CodecFolder::Kind::Real);
    BoxAnswerer boxes;
    Window window(codec);
    window.chooseMode(2);
    window.chooseQuality("Bad quality, but very fast");
    window.chooseBitrate("128 Kbit/s (recommended)");
    window.setOutputFolder(q(output));
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "track " + std::to_string(i) + " \"ä\" -x.wav";
        fs::copy_file(root / "tone.wav", sources / name);
        window.addFile(sources / name);
        expected.push_back("track " + std::to_string(i) + " \"ä\" -x.mp3");
    }
    window.setDeleteSources(true);
    window.convert();

    EXPECT_EQ(window.status(), "Done!");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    // listFolder returns its names sorted, so the expected names need the same order for the
    // comparison.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(output), expected);
    for (const std::string& name : expected) {
        EXPECT_EQ(readMp3(output / name).bitrate, 128) << name;
    }
    EXPECT_TRUE(listFolder(sources).empty()) << "every source converted, so every one deleted";
}

// A Linux file name is bytes: one that is no valid UTF-8 (Latin-1 e acute here) is listed by
// "<Add Folder", converted, and deleted when asked, in the one-step and the two-step mode.
TEST(FileNames, ANameThatIsNoValidTextIsListedConvertedAndDeleted) {
    // In UTF-8 the byte E9 opens a sequence of three bytes, and the "." that follows cannot
    // continue it. The name therefore has no valid decoding.
    const std::string name = "caf\xe9";
    for (const int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        TempFolder sources;
        TempFolder output;
        writeToneWav(sources / (name + ".wav"), kSeconds);
        writeMp3WithLame(sources / (name + ".wav"), sources / (name + ".mp3"), {"-b", "128"});
        // Only the MP3 may remain, since the folder is added as a whole and must give exactly one
        // entry.
        fs::remove(sources / (name + ".wav"));
        CodecFolder codec(CodecFolder::Kind::Real);
        BoxAnswerer boxes;
        Window window(codec);
        window.chooseMode(mode);
        window.chooseQuality("Bad quality, but very fast");
        window.chooseBitrate("64  Kbit/s");
        window.setDeleteSources(true);
        window.setOutputFolder(q(output.path()));
        window.addFolder(sources.path());
        // Stops here if the name was not listed, because a run over an empty list would say
        // nothing about converting it.
        ASSERT_EQ(window.entries().size(), 1);
        window.convert();

        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(window.status(), "Done!");
        EXPECT_TRUE(listFolder(sources.path()).empty());
        // The output must carry the same raw bytes as the source, with only the ending changed, so
        // a replacement character in place of E9 fails the listing check.
        const std::string outputName = name + (mode == 1 ? ".wav" : ".mp3");
        EXPECT_EQ(listFolder(output.path()), std::vector<std::string>{outputName});
        if (mode == 1) {
            expectLengthNear(readWav(output / outputName).frames, kFrames);
        } else {
            expectLengthNear(readMp3(output / outputName).samples, kFrames);
        }
    }
}

// Work ahead only changes when the codec runs: six files come out byte for byte as they do
// one at a time, and nothing of it is left.
TEST(WorkAhead, SixFilesComeOutByteForByteAsOneAtATime) {
    for (const int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        TempFolder sources;
        for (int i = 0; i < 6; ++i) {
            const std::string wav = sources / ("take" + std::to_string(i) + ".wav");
            // Every file differs, so swapped or mixed outputs show up in the comparison. Number 3,
            // for example, is 1.75 s of stereo at 32000 Hz with a tone of 880 Hz, while number 2
            // is 1.5 s of mono at 44100 Hz and 660 Hz.
            writeToneWav(wav, 1.0 + 0.25 * i, i % 2 == 0 ? 44100 : 32000, 1 + i % 2,
                         220.0 * (i + 1));
            if (mode == 3) {
                writeMp3WithLame(wav, sources / ("take" + std::to_string(i) + ".mp3"),
                                 {"-b", "160"});
                fs::remove(wav);
            }
        }
        // Indexed by the work-ahead flag: 0 holds the files made one at a time, 1 those made with
        // work ahead. Each map goes from file name to contents.
        std::map<std::string, std::string> outputs[2];
        // Both passes read the same sources, which is why deletion stays off, but each writes to a
        // fresh folder through a fresh window.
        for (const bool ahead : {false, true}) {
            TempFolder output;
            CodecFolder codec(CodecFolder::Kind::Real);
            BoxAnswerer boxes;
            Window window(codec);
            window.setWorkAhead(ahead);
            window.chooseMode(mode);
            window.chooseQuality("High quality, slow (recommended)");
            window.chooseBitrate("128 Kbit/s (recommended)");
            window.setOutputFolder(q(output.path()));
            window.addFolder(sources.path());
            ASSERT_EQ(window.entries().size(), 6);
            window.convert();
            EXPECT_EQ(window.status(), "Done!");
            EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
            for (const std::string& name : listFolder(output.path())) {
                outputs[ahead][name] = readBytes(output / name);
            }
        }
        // Two empty maps would be equal too, so the count has to be checked before the comparison
        // means anything.
        EXPECT_EQ(outputs[0].size(), 6u);
        // Comparing inside EXPECT_TRUE keeps the contents of the MP3s out of the failure message,
        // where EXPECT_EQ would print them.
        EXPECT_TRUE(outputs[0] == outputs[1]) << "the outputs differ with work ahead";
        // waitpid gives -1 when the process has no children. A codec still running would give 0,
        // and one that ended without being waited for would give its process id.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    }
}

TEST(WorkAhead, OutputsAreTimedInListOrderAsOneAtATime) {
    // The first file takes longest, so the jobs for the others end before it.
    TempFolder sources;
    for (int i = 0; i < 4; ++i) {
        // 30 s against 0.5 s is sixty times the audio, which leaves the later jobs ample time to
        // finish first.
        writeToneWav(sources / ("take" + std::to_string(i) + ".wav"), i == 0 ? 30.0 : 0.5);
    }
    TempFolder output;
    CodecFolder codec(CodecFolder::Kind::Real);
    BoxAnswerer boxes;
    Window window(codec);
    window.chooseMode(2);
    window.chooseQuality("High quality, slow (recommended)");
    window.chooseBitrate("128 Kbit/s (recommended)");
    window.setOutputFolder(q(output.path()));
    window.addFolder(sources.path());
    window.convert();
    EXPECT_EQ(window.status(), "Done!");
    std::vector<fs::file_time_type> times;
    for (int i = 0; i < 4; ++i) {
        times.push_back(fs::last_write_time(output / ("take" + std::to_string(i) + ".mp3")));
    }
    // The times are collected from take0 to take3. is_sorted accepts equal neighbours, so files
    // stamped with the same time pass, and only a later entry with an earlier time fails.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

}  // namespace
}  // namespace tembrel::e2e
