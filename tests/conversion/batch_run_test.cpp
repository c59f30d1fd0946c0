/*
 * Runs whole batch conversions through runBatch on a fake window and a fake platform, then
 * compares the messages, status texts, codec calls and files they leave. Time is the fake's own:
 * platform.at schedules a change for a given millisecond, and it takes effect while the run
 * pauses, as a user's click would. The changes at 100 and 200 ms fall in the first entry's pause,
 * after its file and settings were checked and before its codec starts, so these tests pin down
 * what is read before a pause and what is read again after it.
 */
#include "conversion/batch_run.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace tembrel {
namespace {

using testing::CodecOutcome;
using testing::FakePlatform;
using testing::FakeWindow;
using Texts = std::vector<std::string>;

// A converted entry costs 1000 ms + 500 ms of pauses; the codec takes no time on the fake.
constexpr std::uint32_t kEntryMs = 1500;

// GoogleTest builds a new fixture for each test, so entries, files, fake time and scheduled
// changes do not carry over.
class BatchRunTest : public ::testing::Test {
  protected:
    // Adds each path both as a file and as a list entry; tests that need a missing file put the
    // path into window.entries themselves.
    void addSources(std::initializer_list<const char*> paths) {
        for (const char* path : paths) {
            platform.addFile(path);
            window.entries.push_back(path);
        }
    }
    // Reads style at the call, so a test sets it first. Scheduled changes also call this to start
    // a second run inside the first.
    void run() { runBatch(window, platform, style); }
    // These two texts reach the codec as -q 2 and -b 128.
    void chooseSettings() {
        window.quality = "High quality, slow (recommended)";
        window.bitrate = "128 Kbit/s (recommended)";
    }

    FakeWindow window;
    FakePlatform platform;
    PathStyle style = PathStyle::posix();
};

// The list is empty here too, yet the status does not become "Done!": the folder is checked before
// the list is looked at.
TEST_F(BatchRunTest, EmptyOutputFolderIsReportedFirstAndNothingElseHappens) {
    window.folderText = "";
    run();
    EXPECT_EQ(platform.messages, Texts{"Please choose output folder"});
    EXPECT_EQ(window.status, "Waiting...");
}

// Without entries there is no pause, so the fake clock stays at 0.
TEST_F(BatchRunTest, EmptyListIsDoneAtOnce) {
    run();
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(window.statusHistory, Texts{"Done!"});
    EXPECT_EQ(platform.elapsed(), 0u);
}

TEST_F(BatchRunTest, ConvertsEachEntryWithProgressAndPauses) {
    // The upper-case extension is replaced like the other: b.MP3 becomes b.wav.
    addSources({"/in/a.mp3", "/in/b.MP3"});
    window.folderText = "/out";
    run();
    ASSERT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(platform.calls[0].program, "/apps/codec");
    EXPECT_EQ(codecArguments(platform.calls[0]), (Texts{"--decode", "/in/a.mp3", "/out/a.wav"}));
    EXPECT_EQ(codecArguments(platform.calls[1]), (Texts{"--decode", "/in/b.MP3", "/out/b.wav"}));
    EXPECT_EQ(window.statusHistory,
              (Texts{"Processing a.mp3 (1 of 2)...", "Processing b.MP3 (2 of 2)...", "Done!"}));
    // Two entries at 1500 ms each make 3000 ms.
    EXPECT_EQ(platform.elapsed(), 2 * kEntryMs);
    EXPECT_TRUE(platform.messages.empty());
    // The pauses waited for events instead of polling the clock.
    EXPECT_LE(platform.tickReads, 20);
    // The fake codec wraps the content of its input, so the text shows which steps a file went
    // through.
    EXPECT_EQ(platform.content("/out/a.wav"), "wav(data)");
}

TEST_F(BatchRunTest, WindowsStyleRunHandsTheCodecTheDocumentedCommandLine) {
    style = PathStyle::windows();
    // The folder already ends in a backslash and the command line must not double it, while the
    // output folder has none and gets one.
    platform.folder = "C:\\Apps\\Sound\\";
    addSources({"D:\\In\\song.mp3"});
    window.folderText = "E:\\Out";
    run();
    ASSERT_EQ(platform.calls.size(), 1u);
    EXPECT_EQ(codecCommandLine(platform.calls[0]),
              R"("C:\Apps\Sound\codec.exe" --decode "D:\In\song.mp3" "E:\Out\song.wav")");
    EXPECT_EQ(window.statusHistory, (Texts{"Processing song.mp3 (1 of 1)...", "Done!"}));
}

TEST_F(BatchRunTest, MissingEntriesAreReportedWithoutPausesAndTheRunStillEndsDone) {
    // The second entry is a folder: the file added below lies in it, but a folder does not count
    // as an existing file.
    window.entries = {"/in/gone.mp3", "/in"};
    platform.addFile("/in/other.mp3");
    run();
    EXPECT_EQ(platform.messages, (Texts{"Error: File /in/gone.mp3 does not exists!",
                                        "Error: File /in does not exists!"}));
    EXPECT_EQ(window.statusHistory, Texts{"Done!"});
    EXPECT_EQ(platform.elapsed(), 0u);
    EXPECT_TRUE(platform.calls.empty());
}

TEST_F(BatchRunTest, MissingFileThenMissingQualityEndsTheRunWithoutDone) {
    window.mode = ConversionMode::WavToMp3;
    window.entries = {"/in/gone.wav"};
    addSources({"/in/take.wav", "/in/next.wav"});
    run();
    // The missing file is skipped, while the missing quality stops the run at take.wav, so
    // next.wav brings no second message. The bitrate is not read once the quality is missing, and
    // the status is still untouched because the settings are checked before the progress is shown.
    EXPECT_EQ(platform.messages,
              (Texts{"Error: File /in/gone.wav does not exists!", "Please specify Mp3 quality"}));
    EXPECT_EQ(window.status, "Waiting...");
    EXPECT_EQ(window.bitrateReads, 0);
    EXPECT_TRUE(platform.calls.empty());
}

TEST_F(BatchRunTest, MissingBitrateEndsTheRunAfterTheEntriesBeforeIt) {
    window.mode = ConversionMode::WavToMp3;
    window.quality = "Normal quality, normal speed";
    // The number is taken from the text despite its two spaces: "40  Kbit/s" gives -b 40.
    window.bitrate = "40  Kbit/s";
    addSources({"/in/a.wav", "/in/b.wav"});
    // The window cannot unchoose a bitrate; the fake can, to show that each entry looks up anew.
    platform.at(100, [&] { window.bitrate = ""; });
    run();
    // The change at 100 ms comes too late for a.wav, whose bitrate was read before its pause.
    // b.wav finds it empty and ends the run before its own progress shows, so the status still
    // names a.wav.
    ASSERT_EQ(platform.calls.size(), 1u);
    EXPECT_EQ(codecArguments(platform.calls[0]),
              (Texts{"-q", "7", "-b", "40", "/in/a.wav", "/out/a.mp3"}));
    EXPECT_EQ(platform.messages, Texts{"Please specify Mp3 Bitrate"});
    EXPECT_EQ(window.status, "Processing a.wav (1 of 2)...");
}

// Quality and bitrate are unset, which would end a run that encodes; decoding must not even read
// them.
TEST_F(BatchRunTest, Mp3ToWavNeverLooksAtTheSettings) {
    addSources({"/in/a.mp3"});
    run();
    EXPECT_EQ(window.qualityReads, 0);
    EXPECT_EQ(window.bitrateReads, 0);
    EXPECT_EQ(window.status, "Done!");
}

TEST_F(BatchRunTest, CodecThatCannotStartEndsTheRun) {
    addSources({"/in/a.mp3", "/in/b.mp3"});
    // The failed start is still recorded as a call, so one call means that b.mp3 was not tried.
    platform.outcomes = {CodecOutcome::NotStarted};
    run();
    EXPECT_EQ(platform.messages, Texts{"CreateProcess failed."});
    EXPECT_EQ(platform.calls.size(), 1u);
    EXPECT_EQ(window.status, "Processing a.mp3 (1 of 2)...");
}

TEST_F(BatchRunTest, UnknownProgramFolderStartsNoCodecAndEndsTheRun) {
    // Covers a mode with one codec step and one with two. The local window and platform hide the
    // fixture's, so that each mode starts afresh.
    for (const ConversionMode mode : {ConversionMode::Mp3ToWav, ConversionMode::Mp3ToMp3}) {
        FakeWindow window;
        FakePlatform platform;
        window.mode = mode;
        window.quality = "Normal quality, normal speed";
        window.bitrate = "96  Kbit/s";
        // Deletion is switched on to show that sources survive when nothing was converted.
        window.deleteSources = true;
        platform.folder = "";
        platform.addFile("/in/a.mp3");
        platform.addFile("/in/b.mp3");
        window.entries = {"/in/a.mp3", "/in/b.mp3"};
        runBatch(window, platform, PathStyle::posix());
        EXPECT_TRUE(platform.calls.empty()) << modeInfo(mode).caption;
        EXPECT_EQ(platform.messages, Texts{"CreateProcess failed."}) << modeInfo(mode).caption;
        EXPECT_TRUE(platform.has("/in/a.mp3") && platform.has("/in/b.mp3"))
            << modeInfo(mode).caption;
        EXPECT_EQ(window.statusHistory, Texts{"Processing a.mp3 (1 of 2)..."})
            << modeInfo(mode).caption;
    }
}

TEST_F(BatchRunTest, SecondConvertInsideAPauseRunsCompletelyThenTheFirstGoesOn) {
    addSources({"/in/a.mp3", "/in/b.mp3"});
    // The second run goes through the whole list while the first waits in its pause, and the first
    // must then go on from its own position.
    platform.at(200, [&] { run(); });
    run();
    // Outer a is paused; inner a and b; outer a and b.
    ASSERT_EQ(platform.calls.size(), 4u);
    EXPECT_EQ(platform.calls[0].input, "/in/a.mp3");
    EXPECT_EQ(platform.calls[1].input, "/in/b.mp3");
    EXPECT_EQ(platform.calls[2].input, "/in/a.mp3");
    EXPECT_EQ(platform.calls[3].input, "/in/b.mp3");
    EXPECT_EQ(std::count(window.statusHistory.begin(), window.statusHistory.end(), "Done!"), 2);
    EXPECT_EQ(window.status, "Done!");
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(BatchRunTest, SourcesDeletedByASecondRunAreMissingForTheFirst) {
    addSources({"/in/a.mp3", "/in/b.mp3"});
    window.deleteSources = true;
    platform.at(200, [&] { run(); });
    // The two messages come from different checks. a.mp3 passed the existence test before the
    // pause and fails in conversion; b.mp3 is tested after the second run deleted it. The failed
    // attempt on a.mp3 leaves the second run's a.wav in place.
    run();
    // The outer run had tested a before its pause; its codec then finds no input.
    EXPECT_EQ(platform.messages, (Texts{"Error: Could not convert /in/a.mp3!",
                                        "Error: File /in/b.mp3 does not exists!"}));
    EXPECT_EQ(platform.content("/out/a.wav"), "wav(data)");
    EXPECT_EQ(window.status, "Done!");
}

TEST_F(BatchRunTest, RemovingAnEntryDuringAPauseEndsWithTheListErrorAtTheLastPosition) {
    addSources({"/in/a.mp3", "/in/b.mp3", "/in/c.mp3"});
    // The number of rounds is fixed at the start, but entries and the shown total are read from
    // the live list. With b gone, position 0 is a, position 1 is c, shown as "2 of 2", and the
    // third round asks for index 2 in a list of two.
    platform.at(200, [&] { window.entries.erase(window.entries.begin() + 1); });
    try {
        run();
        FAIL() << "no list error";
    } catch (const ListIndexError& error) {
        EXPECT_STREQ(error.what(), "List index out of bounds (2)");
    }
    ASSERT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(platform.calls[0].input, "/in/a.mp3");
    EXPECT_EQ(platform.calls[1].input, "/in/c.mp3");
    EXPECT_EQ(window.status, "Processing c.mp3 (2 of 2)...");
}

TEST_F(BatchRunTest, ModeChangeDuringAPauseEmptiesTheListAndEndsTheRun) {
    addSources({"/in/a.mp3", "/in/b.mp3"});
    // Switching the mode empties the list, so reading entry 0 again after the pause fails before
    // any progress is shown or codec started.
    platform.at(200, [&] { window.switchMode(ConversionMode::WavToMp3); });
    EXPECT_THROW(
        {
            try {
                run();
            } catch (const ListIndexError& error) {
                EXPECT_STREQ(error.what(), "List index out of bounds (0)");
                // Thrown again because EXPECT_THROW checks the type outside; swallowed here, the
                // exception would count as missing.
                throw;
            }
        },
        ListIndexError);
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(window.status, "Waiting...");
}

TEST_F(BatchRunTest, EntryAddedDuringTheFirstPauseCountsInTheProgressOnly) {
    addSources({"/in/a.mp3", "/in/b.mp3", "/in/c.mp3"});
    // The file exists, so d.mp3 is left out because the run keeps to its three rounds and not
    // because it is missing.
    platform.addFile("/in/d.mp3");
    platform.at(200, [&] { window.entries.push_back("/in/d.mp3"); });
    run();
    // The total already says 4, so the status is written after the change at 200 ms.
    EXPECT_EQ(window.statusHistory[0], "Processing a.mp3 (1 of 4)...");
    EXPECT_EQ(platform.calls.size(), 3u);
    EXPECT_EQ(window.status, "Done!");
}

TEST_F(BatchRunTest, ControlsChangedDuringAPauseApplyWhenTheyAreRead) {
    window.mode = ConversionMode::WavToMp3;
    chooseSettings();
    addSources({"/in/a.wav", "/in/b.wav"});
    // Quality is read before an entry's pause, so a.wav keeps -q 2 and b.wav gets -q 9. Deletion
    // is looked up after the conversion, so a.wav is removed as well. The folder is read once per
    // run, so both outputs go to /out.
    platform.at(200, [&] {
        window.quality = "Bad quality, but very fast";  // from the next entry on
        window.deleteSources = true;                    // from this entry's deletion on
        window.folderText = "/elsewhere";               // not for this run
    });
    run();
    ASSERT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(codecArguments(platform.calls[0]),
              (Texts{"-q", "2", "-b", "128", "/in/a.wav", "/out/a.mp3"}));
    EXPECT_EQ(codecArguments(platform.calls[1]),
              (Texts{"-q", "9", "-b", "128", "/in/b.wav", "/out/b.mp3"}));
    EXPECT_FALSE(platform.has("/in/a.wav"));
    EXPECT_FALSE(platform.has("/in/b.wav"));
}

TEST_F(BatchRunTest, EntryThatMovesIntoTheCurrentPositionIsTheOneConverted) {
    addSources({"/in/a.mp3"});
    window.entries.push_back("/in/x.mp3");  // missing, and never tested for existence
    // The existence test was made for a.mp3, but the path is read again after the pause and is now
    // x.mp3, which the codec cannot find. The second round then asks for index 1 in a list of one
    // and throws.
    platform.at(200, [&] { window.entries.erase(window.entries.begin()); });
    EXPECT_THROW(run(), ListIndexError);
    ASSERT_EQ(platform.calls.size(), 1u);
    EXPECT_EQ(platform.calls[0].input, "/in/x.mp3");
    EXPECT_EQ(platform.messages, Texts{"Error: Could not convert /in/x.mp3!"});
    EXPECT_TRUE(platform.has("/in/a.mp3"));
}

// A mode change re-adding entries in the same pause leaves the entry without a call it was
// prepared for: it is reported, not converted, and the run goes on.
TEST_F(BatchRunTest, ModeSwitchedUnderAnEntryWithoutItsSettingsIsNotConverted) {
    addSources({"/in/a.mp3", "/in/b.mp3"});
    platform.at(200, [&] {
        window.switchMode(ConversionMode::WavToMp3);
        // Refilled because the switch emptied the list; otherwise the run would end with a list
        // error at index 0. After a.mp3 is reported, b.mp3 is checked under the new mode and its
        // missing quality ends the run.
        window.entries = {"/in/a.mp3", "/in/b.mp3"};
    });
    run();
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(platform.messages,
              (Texts{"Error: Could not convert /in/a.mp3!", "Please specify Mp3 quality"}));
}

TEST_F(BatchRunTest, ModeSwitchedToTwoStepsUnderASingleRunEntryIsNotConverted) {
    addSources({"/in/a.mp3"});
    // The entry was prepared for one codec call, and the mode read after the pause needs two. It
    // is reported as failed, and the run still reaches "Done!".
    platform.at(200, [&] {
        window.switchMode(ConversionMode::Mp3ToMp3);
        window.entries = {"/in/a.mp3"};
    });
    run();
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(platform.messages, Texts{"Error: Could not convert /in/a.mp3!"});
    EXPECT_EQ(window.status, "Done!");
    EXPECT_TRUE(platform.has("/in/a.mp3"));
}

TEST_F(BatchRunTest, TwoStepChoiceMadeBeforeThePausesStands) {
    window.mode = ConversionMode::Mp3ToMp3;
    chooseSettings();
    addSources({"/in/song.mp3"});
    // The reverse of the switch above: an entry begun as two steps keeps both, with the settings
    // read before the pause, although the new mode would decode only.
    platform.at(200, [&] {
        window.switchMode(ConversionMode::Mp3ToWav);
        window.entries = {"/in/song.mp3"};
    });
    run();
    ASSERT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(codecArguments(platform.calls[1]),
              (Texts{"-q", "2", "-b", "128", "/out/bak.wav", "/out/song.mp3"}));
    EXPECT_EQ(window.status, "Done!");
}

// The window always has one mode button checked; without one the run still asks for the
// settings, as in every mode but MP3 to WAV, and then has no call to make.
TEST_F(BatchRunTest, WithNoModeCheckedTheSettingsAreAskedForAndNothingIsConverted) {
    window.mode = std::nullopt;
    addSources({"/in/a.mp3", "/in/b.mp3"});
    run();
    EXPECT_EQ(platform.messages, Texts{"Please specify Mp3 quality"});
    EXPECT_EQ(window.status, "Waiting...");

    // Cleared so that the second run's messages can be compared alone.
    platform.messages.clear();
    // With the settings chosen the run gets past that check, and each entry then fails for want of
    // a mode, without ending the run.
    chooseSettings();
    run();
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(platform.messages, (Texts{"Error: Could not convert /in/a.mp3!",
                                        "Error: Could not convert /in/b.mp3!"}));
    EXPECT_EQ(window.status, "Done!");
    EXPECT_TRUE(platform.has("/in/a.mp3") && platform.has("/in/b.mp3"));
}

TEST_F(BatchRunTest, Mp3ToMp3DecodesIntoTheTemporaryThenEncodesAndRemovesIt) {
    window.mode = ConversionMode::Mp3ToMp3;
    chooseSettings();
    addSources({"/in/song.mp3"});
    run();
    ASSERT_EQ(platform.calls.size(), 2u);
    // The decoded sound goes to bak.wav in the output folder, which the second call takes as its
    // input.
    EXPECT_EQ(codecArguments(platform.calls[0]),
              (Texts{"--decode", "/in/song.mp3", "/out/bak.wav"}));
    EXPECT_EQ(codecArguments(platform.calls[1]),
              (Texts{"-q", "2", "-b", "128", "/out/bak.wav", "/out/song.mp3"}));
    // The nesting shows that the encoder worked on the decoded temporary and not on the source.
    EXPECT_EQ(platform.content("/out/song.mp3"), "mp3(wav(data))");
    EXPECT_FALSE(platform.has("/out/bak.wav"));
    EXPECT_EQ(window.status, "Done!");
}

}  // namespace
}  // namespace tembrel
