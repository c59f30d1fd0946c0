// What the run does to the user's files: deletion only after a conversion that succeeded,
// never of a file that is its own output, no temporary left behind or replacing a file of
// the user's, and no output written over another file of the batch.
#include <gtest/gtest.h>

#include "conversion/batch_run.h"
#include "fakes.h"

namespace tembrel {
namespace {

using testing::CodecOutcome;
using testing::FakePlatform;
using testing::FakeWindow;
using Texts = std::vector<std::string>;

// One row of the deletion table: how the batch is set up, what each codec run does, and what must
// be true of the source and the messages afterwards.
struct DeletionCase {
    const char* name;
    ConversionMode mode;
    bool deleteSources;
    // Given with and without a trailing slash, as the rows "/m" and "/m/" do; both must lead to
    // the same output file.
    const char* outputFolder;
    // Taken from the front, one per codec run, so in a two-step row the first belongs to the
    // decode and the second to the encode. Runs beyond the end of the list succeed, which makes an
    // empty list mean that everything works.
    std::vector<CodecOutcome> outcomes;
    bool sourceDeleted;
    const char* message;          // "" for none
    const char* contentAtSource;  // what the source path holds afterwards, when not deleted
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of
// DeletionCase. Without it a failing row would be printed as the raw bytes of the struct instead
// of its name.
void PrintTo(const DeletionCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own; each row builds a fresh window and platform in the test body, so no
// row sees files left by another.
class DeletionRules : public ::testing::TestWithParam<DeletionCase> {};

// Runs a batch of one entry per row and judges it by the files, messages and events left in the
// fake platform. The source may go only if the option is on, every codec step succeeded and the
// output is a different file, however its path is spelled.
TEST_P(DeletionRules, SourceGoesOnlyAfterASuccessfulConversionIntoAnotherFile) {
    const DeletionCase& c = GetParam();
    FakeWindow window;
    FakePlatform platform;
    // "/link/" is another spelling of "/m/", as a symlink or "dir/../dir" would be.
    platform.aliases = {{"/link/", "/m/"}};
    // The encode mode reads take.wav and the other two read song.mp3, so a row's expected message
    // has to name the path that fits its mode.
    const std::string source = c.mode == ConversionMode::WavToMp3 ? "/m/take.wav" : "/m/song.mp3";
    platform.addFile(source, "src");
    window.entries = {source};
    window.mode = c.mode;
    window.quality = "Normal quality, normal speed";
    window.bitrate = "64  Kbit/s";
    window.deleteSources = c.deleteSources;
    window.folderText = c.outputFolder;
    // Copied into the platform's queue, because the fake codec removes each outcome as it uses it
    // while the row itself is const.
    platform.outcomes.assign(c.outcomes.begin(), c.outcomes.end());

    runBatch(window, platform, PathStyle::posix());

    EXPECT_EQ(!platform.has(source), c.sourceDeleted);
    if (!c.sourceDeleted) {
        // The content matters as well as the presence: an in-place conversion keeps the path but
        // changes the text from "src" to "mp3(wav(src))", while a failed one must leave "src".
        EXPECT_EQ(platform.content(source), c.contentAtSource);
    }
    // Compares the whole list, so a second message fails the row just as a wrong one does. An
    // empty cell in the table means that nothing was shown.
    EXPECT_EQ(platform.messages, std::string(c.message).empty() ? Texts{} : Texts{c.message});
    // No temporary is ever left behind, whatever happened.
    for (const char* temporary : {"/m/bak.wav", "/out/bak.wav"}) {
        // Both folders the rows write to are looked at. The "/link" row needs no path of its own,
        // since the alias makes its temporary appear under "/m/".
        EXPECT_FALSE(platform.has(temporary)) << temporary;
    }
    // A deletion never comes before the last codec run of the entry.
    if (c.sourceDeleted) {
        ASSERT_FALSE(platform.events.empty());
        // The events hold codec runs and deletions in order, so with the source's deletion last,
        // the two-step temporary has to be removed before it as well.
        EXPECT_EQ(platform.events.back(), "delete " + source);
    }
}

// Names song.mp3, so it fits only rows whose mode reads an MP3; the failing encode row spells out
// its own text.
const char* const kFailed = "Error: Could not convert /m/song.mp3!";

// The outcomes fall into two kinds. Fail, Crash and NoOutput all give the conversion error;
// NoOutput exits with 0, so a good exit code alone must not count as success. NotStarted gives the
// CreateProcess text instead. With outcomes {Ok, Fail} in the two-step mode, the decode writes
// bak.wav as "wav(src)", then the encode fails: the source must still read "src" and bak.wav must
// be gone.
INSTANTIATE_TEST_SUITE_P(
    AllRows, DeletionRules,
    ::testing::Values(DeletionCase{.name = "single_ok_checked",
                                   .mode = ConversionMode::Mp3ToWav,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {},
                                   .sourceDeleted = true,
                                   .message = "",
                                   .contentAtSource = ""},
                      DeletionCase{.name = "single_ok_unchecked",
                                   .mode = ConversionMode::Mp3ToWav,
                                   .deleteSources = false,
                                   .outputFolder = "/out",
                                   .outcomes = {},
                                   .sourceDeleted = false,
                                   .message = "",
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "single_exit1",
                                   .mode = ConversionMode::Mp3ToWav,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::Fail},
                                   .sourceDeleted = false,
                                   .message = kFailed,
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "single_crash",
                                   .mode = ConversionMode::Mp3ToWav,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::Crash},
                                   .sourceDeleted = false,
                                   .message = kFailed,
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "single_no_output",
                                   .mode = ConversionMode::Mp3ToWav,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::NoOutput},
                                   .sourceDeleted = false,
                                   .message = kFailed,
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "single_not_started",
                                   .mode = ConversionMode::Mp3ToWav,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::NotStarted},
                                   .sourceDeleted = false,
                                   .message = "CreateProcess failed.",
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "encode_ok_checked",
                                   .mode = ConversionMode::WavToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {},
                                   .sourceDeleted = true,
                                   .message = "",
                                   .contentAtSource = ""},
                      DeletionCase{.name = "encode_fail_checked",
                                   .mode = ConversionMode::WavToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::Fail},
                                   .sourceDeleted = false,
                                   .message = "Error: Could not convert /m/take.wav!",
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "two_step_ok_checked",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {},
                                   .sourceDeleted = true,
                                   .message = "",
                                   .contentAtSource = ""},
                      DeletionCase{.name = "two_step_ok_unchecked",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = false,
                                   .outputFolder = "/out",
                                   .outcomes = {},
                                   .sourceDeleted = false,
                                   .message = "",
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "two_step_decode_fails",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::Fail},
                                   .sourceDeleted = false,
                                   .message = kFailed,
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "two_step_decode_no_output",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::NoOutput},
                                   .sourceDeleted = false,
                                   .message = kFailed,
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "two_step_decode_not_started",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::NotStarted},
                                   .sourceDeleted = false,
                                   .message = "CreateProcess failed.",
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "two_step_encode_fails",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::Ok, CodecOutcome::Fail},
                                   .sourceDeleted = false,
                                   .message = kFailed,
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "two_step_encode_crashes",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::Ok, CodecOutcome::Crash},
                                   .sourceDeleted = false,
                                   .message = kFailed,
                                   .contentAtSource = "src"},
                      DeletionCase{.name = "two_step_encode_not_started",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/out",
                                   .outcomes = {CodecOutcome::Ok, CodecOutcome::NotStarted},
                                   .sourceDeleted = false,
                                   .message = "CreateProcess failed.",
                                   .contentAtSource = "src"},
                      // Flag "same": the encode step replaces the source in place; never deleted.
                      DeletionCase{.name = "two_step_same_unchecked",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = false,
                                   .outputFolder = "/m",
                                   .outcomes = {},
                                   .sourceDeleted = false,
                                   .message = "",
                                   .contentAtSource = "mp3(wav(src))"},
                      DeletionCase{.name = "two_step_same_checked",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/m/",
                                   .outcomes = {},
                                   .sourceDeleted = false,
                                   .message = "",
                                   .contentAtSource = "mp3(wav(src))"},
                      DeletionCase{.name = "two_step_same_encode_fails",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = false,
                                   .outputFolder = "/m",
                                   .outcomes = {CodecOutcome::Ok, CodecOutcome::Fail},
                                   .sourceDeleted = false,
                                   .message = kFailed,
                                   .contentAtSource = "src"},
                      // Flag "differs" by spelling, but the same file: kept.
                      DeletionCase{.name = "two_step_other_spelling_checked",
                                   .mode = ConversionMode::Mp3ToMp3,
                                   .deleteSources = true,
                                   .outputFolder = "/link",
                                   .outcomes = {},
                                   .sourceDeleted = false,
                                   .message = "",
                                   .contentAtSource = "mp3(wav(src))"}));

// In the default Mp3ToWav mode, /m/x.wav with output folder /m gives /m/x.wav again. The
// conversion may replace its own source, but the delete option must then be passed over, or the
// only result would be lost.
TEST(OwnPath, SingleRunOntoItsOwnPathIsAllowedAndKeepsTheFile) {
    FakeWindow window;
    FakePlatform platform;
    platform.addFile("/m/x.wav", "src");  // MP3 data under a .wav name
    window.entries = {"/m/x.wav"};
    window.folderText = "/m";
    window.deleteSources = true;
    runBatch(window, platform, PathStyle::posix());
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(platform.content("/m/x.wav"), "wav(src)");
}

// Starts every test with one two-step entry, /in/song.mp3 into /out, and source deletion off.
// GoogleTest builds a new fixture for each test, so files and queued outcomes do not carry over.
// The tests then take names away from the temporary or make a step fail.
class TemporaryFile : public ::testing::Test {
  protected:
    void SetUp() override {
        window.mode = ConversionMode::Mp3ToMp3;
        window.quality = "Bad quality, but very fast";
        window.bitrate = "320 Kbit/s";
        window.folderText = "/out";
        platform.addFile("/in/song.mp3", "src");
        window.entries = {"/in/song.mp3"};
    }
    FakeWindow window;
    FakePlatform platform;
};

// The names are tried as bak.wav, bak1.wav, bak2.wav and so on. With the first two taken by files
// of the user, the third is used, and it alone may be removed afterwards.
TEST_F(TemporaryFile, AnExistingBakWavIsNeverTouched) {
    platform.addFile("/out/bak.wav", "mine");
    platform.addFile("/out/bak1.wav", "mine too");
    runBatch(window, platform, PathStyle::posix());
    ASSERT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(platform.calls[0].output, "/out/bak2.wav");
    // The encode has to read the very name the decode wrote; falling back to the default name here
    // would encode the user's own bak.wav.
    EXPECT_EQ(platform.calls[1].input, "/out/bak2.wav");
    EXPECT_EQ(platform.content("/out/bak.wav"), "mine");
    EXPECT_EQ(platform.content("/out/bak1.wav"), "mine too");
    EXPECT_FALSE(platform.has("/out/bak2.wav"));
    EXPECT_EQ(platform.content("/out/song.mp3"), "mp3(wav(src))");
}

// These entries count for nameTaken but not for fileExists, so a search that asked only whether a
// file exists would settle on bak.wav.
TEST_F(TemporaryFile, AFolderOrALinkWhoseTargetIsGoneTakesTheNameToo) {
    // A folder bak.wav would fail every entry; a dangling link would be replaced, then removed.
    platform.otherEntries = {"/out/bak.wav", "/out/bak1.wav"};
    runBatch(window, platform, PathStyle::posix());
    ASSERT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(platform.calls[0].output, "/out/bak2.wav");
    // The temporary goes only after the encode has read it. Source deletion is off here, so it is
    // also the only deletion in the run.
    EXPECT_EQ(platform.events, (Texts{"codec --decode /out/bak2.wav", "codec -q /out/song.mp3",
                                      "delete /out/bak2.wav"}));
    EXPECT_EQ(platform.content("/out/song.mp3"), "mp3(wav(src))");
    EXPECT_TRUE(platform.messages.empty());
}

// When every candidate name is taken, the entry is given up before any codec starts and gets the
// usual conversion error. This is a failure of one entry, not of the run, which still ends with
// "Done!".
TEST_F(TemporaryFile, NoFreeNameLeavesTheEntryUnconvertedAndTheRunGoesOn) {
    platform.addFile("/out/bak.wav", "mine");
    // Together with bak.wav itself this takes bak1.wav to bak999.wav, 1000 names in all. If the
    // search is ever allowed to go further, this loop has to grow with it, or the run will find a
    // free name.
    for (int number = 1; number < 1000; ++number) {
        platform.otherEntries.push_back("/out/bak" + std::to_string(number) + ".wav");
    }
    runBatch(window, platform, PathStyle::posix());
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(platform.messages, Texts{"Error: Could not convert /in/song.mp3!"});
    EXPECT_EQ(platform.content("/out/bak.wav"), "mine");
    EXPECT_EQ(window.status, "Done!");
}

// The output keeps the source's name, so it is /out/bak.wav, the same path the temporary would
// take by default. Nothing exists there when the name is chosen, so looking at the disk is not
// enough: the output path has to be ruled out too. Sharing it would make the encode read and write
// one file, and the clean-up would then delete the result.
TEST_F(TemporaryFile, ASourceNamedBakWavDoesNotShareItsNameWithTheTemporary) {
    // Drops the song.mp3 that SetUp added, leaving the source below as the only file.
    platform.files.clear();
    platform.addFile("/in/bak.wav", "src");
    window.entries = {"/in/bak.wav"};
    window.deleteSources = true;
    runBatch(window, platform, PathStyle::posix());
    EXPECT_EQ(platform.calls[0].output, "/out/bak1.wav");
    EXPECT_EQ(platform.content("/out/bak.wav"), "mp3(wav(src))");
    EXPECT_FALSE(platform.has("/out/bak1.wav"));
    EXPECT_FALSE(platform.has("/in/bak.wav"));
}

// The decode has already written bak.wav when the encode fails to start, so this way out has to
// clean up as well. Unlike a failed conversion, a codec that cannot start keeps the status from
// reaching "Done!".
TEST_F(TemporaryFile, RemovedAlsoWhenTheEncodeStepCannotStart) {
    platform.outcomes = {CodecOutcome::Ok, CodecOutcome::NotStarted};
    runBatch(window, platform, PathStyle::posix());
    EXPECT_EQ(platform.messages, Texts{"CreateProcess failed."});
    EXPECT_FALSE(platform.has("/out/bak.wav"));
    EXPECT_TRUE(platform.has("/in/song.mp3"));
    EXPECT_NE(window.status, "Done!");
}

// Both sources map to one output name in /out. The first entry is converted and its source
// deleted; the second is refused, and its source must survive although deletion is on, because
// nothing was made from it.
TEST(WholeBatch, TwoSourcesOfOneNameFromDifferentFoldersKeepBoth) {
    for (const ConversionMode mode : {ConversionMode::Mp3ToWav, ConversionMode::Mp3ToMp3}) {
        FakeWindow window;
        FakePlatform platform;
        window.mode = mode;
        window.quality = "Normal quality, normal speed";
        window.bitrate = "96  Kbit/s";
        window.deleteSources = true;
        platform.addFile("/a/song.mp3", "first");
        platform.addFile("/b/song.mp3", "second");
        window.entries = {"/a/song.mp3", "/b/song.mp3"};
        runBatch(window, platform, PathStyle::posix());
        const std::string output =
            mode == ConversionMode::Mp3ToWav ? "/out/song.wav" : "/out/song.mp3";
        EXPECT_EQ(platform.messages, Texts{"Error: Output file " + output +
                                           " would overwrite another file of this batch!"})
            << modeInfo(mode).caption;
        EXPECT_FALSE(platform.has("/a/song.mp3")) << modeInfo(mode).caption;
        EXPECT_EQ(platform.content("/b/song.mp3"), "second") << modeInfo(mode).caption;
        // Looks for the first source's text inside the output, since the modes wrap it
        // differently: "wav(first)" after one step, "mp3(wav(first))" after two.
        EXPECT_NE(platform.content(output).find("first"), std::string::npos)
            << modeInfo(mode).caption;
        EXPECT_EQ(window.status, "Done!");
    }
}

// Converting x.mp3 would write /m/x.wav, which is the second entry's source under its "/link/"
// spelling. Comparing the paths as text would miss this, so the check has to ask whether both name
// the same file.
TEST(WholeBatch, AnOutputNeverReplacesTheSourceOfAnotherEntry) {
    FakeWindow window;
    FakePlatform platform;
    platform.aliases = {{"/link/", "/m/"}};
    platform.addFile("/m/x.mp3", "mp3 source");
    platform.addFile("/m/x.wav", "wav source");
    // The second entry names the first's output under another spelling.
    window.entries = {"/m/x.mp3", "/link/x.wav"};
    window.folderText = "/m";
    window.deleteSources = true;
    runBatch(window, platform, PathStyle::posix());
    ASSERT_FALSE(platform.messages.empty());
    EXPECT_EQ(platform.messages[0],
              "Error: Output file /m/x.wav would overwrite another file of this batch!");
    // Deletion is on, yet the refused entry keeps its source, as no output was made from it.
    EXPECT_EQ(platform.content("/m/x.mp3"), "mp3 source");
    // The second entry converts onto its own path, which stays allowed.
    EXPECT_EQ(platform.messages.size(), 1u);
    // The text wraps the entry's own source, which proves that x.mp3 was never converted over it.
    // The file is also kept despite the delete option, being its own output.
    EXPECT_EQ(platform.content("/m/x.wav"), "wav(wav source)");
}

// The first pass replaces x.mp3 in place. A second pass would encode the result again and lose
// quality for nothing, giving "mp3(wav(mp3(wav(src))))", so the repeated entry is refused with the
// overwrite message.
TEST(WholeBatch, TheSameEntryTwiceIsConvertedInPlaceOnlyOnce) {
    FakeWindow window;
    FakePlatform platform;
    window.mode = ConversionMode::Mp3ToMp3;
    window.quality = "Normal quality, normal speed";
    window.bitrate = "96  Kbit/s";
    platform.addFile("/m/x.mp3", "src");
    window.entries = {"/m/x.mp3", "/m/x.mp3"};
    window.folderText = "/m";
    runBatch(window, platform, PathStyle::posix());
    // Two calls are the decode and the encode of one entry; converting the duplicate too would
    // make four.
    EXPECT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(platform.content("/m/x.mp3"), "mp3(wav(src))");
    EXPECT_EQ(platform.messages,
              Texts{"Error: Output file /m/x.mp3 would overwrite another file of this batch!"});
}

// Both cases hold the same two entries in opposite order, and /out/a.wav never exists at the
// start. Only its place in the list decides whether the path is protected: an entry already passed
// over as missing no longer needs it, while one still ahead does, even though no file is there
// yet.
TEST(WholeBatch, AMissingEntryPassedOverBlocksNothingOneStillToComeDoes) {
    struct Case {
        std::vector<std::string> entries;
        Texts messages;
        // Whether /out/a.wav exists at the end. No test step adds that file, so only a conversion
        // of /in/a.mp3 can have put it there.
        bool outputWritten;
    };
    const Case cases[] = {
        // The first is reported missing; writing its path then overwrites nothing.
        {{"/out/a.wav", "/in/a.mp3"}, {"Error: File /out/a.wav does not exists!"}, true},
        // Still to come: the output would become that entry's source.
        {{"/in/a.mp3", "/out/a.wav"},
         {"Error: Output file /out/a.wav would overwrite another file of this batch!",
          "Error: File /out/a.wav does not exists!"},
         false},
    };
    for (const Case& c : cases) {
        FakeWindow window;
        FakePlatform platform;
        platform.addFile("/in/a.mp3", "src");
        window.entries = c.entries;
        runBatch(window, platform, PathStyle::posix());
        EXPECT_EQ(platform.messages, c.messages) << c.entries.front();
        EXPECT_EQ(platform.has("/out/a.wav"), c.outputWritten) << c.entries.front();
        EXPECT_EQ(window.status, "Done!");
    }
}

// The list can change while the run is pausing, so the sources to protect cannot be a copy taken
// when the run began. Here the added entry turns the first one's output path into a source, and
// the file there must keep its content.
TEST(WholeBatch, AnEntryAddedDuringAPauseIsProtectedToo) {
    FakeWindow window;
    FakePlatform platform;
    platform.addFile("/in/a.mp3", "src");
    platform.addFile("/out/a.wav", "user's own");
    window.entries = {"/in/a.mp3"};
    // The handler runs at the first dispatch from 200 ms on, which falls inside runBatch, before
    // any codec call. It captures the window by reference, which is fine because the window
    // outlives the run.
    platform.at(200, [&] { window.entries.push_back("/out/a.wav"); });
    runBatch(window, platform, PathStyle::posix());
    // No call at all means that the first entry was refused and the added one was not converted
    // onto its own path in this run either.
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(platform.content("/out/a.wav"), "user's own");
    EXPECT_EQ(window.status, "Done!");
}

}  // namespace
}  // namespace tembrel
