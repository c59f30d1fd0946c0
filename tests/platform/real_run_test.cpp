// The batch run over the real platform: the file rules must hold on a real file system,
// where one file has many spellings.
#include <gtest/gtest.h>

#include "platform/directory_search.h"
#include "real_run_fixture.h"

namespace tembrel {
namespace {

using test::kSeparator;
using test::readBytes;
using Texts = std::vector<std::string>;

// The plan fails the first codec run only: that file is reported and keeps its source, and the
// batch goes on to the next.
TEST_F(RealRun, FirstFailsSecondSucceedsOnlyTheSecondSourceGoes) {
    const std::string bad = dir.write(in("bad.mp3"), "1");
    const std::string good = dir.write(in("good.mp3"), "2");
    controls.entries = {bad, good};
    controls.folder = dir / "out";
    controls.deleteSources = true;
    plan("fail\nok\n");
    run();
    EXPECT_EQ(platform.messages, Texts{"Error: Could not convert " + bad + "!"});
    EXPECT_TRUE(dir.exists(in("bad.mp3")));
    EXPECT_FALSE(dir.exists(in("good.mp3")));
    // The content "2" ties this output to good.mp3, since bad.mp3 holds "1".
    EXPECT_EQ(readBytes(dir / out("good.wav")), "2");
    EXPECT_FALSE(dir.exists(out("bad.wav")));
    EXPECT_EQ(controls.status, "Done!");
}

// A name outside every ANSI code page, from the folder search through the codec to the
// deletion.
TEST_F(RealRun, NameOutsideTheAnsiCodePageIsListedConvertedAndDeleted) {
    // A hex escape swallows every hex digit after it, so the letter following one must not be a to
    // f; here "s" ends it.
    const std::string name = "\xC4\xB2sselmeer \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC";
    dir.write(in(name + ".wav"), "tune");
    // The search gives bare names, so the folder is put back in front of each.
    for (const std::string& found : platform::searchDirectory(dir / in("*.wav"))) {
        controls.entries.push_back(dir / in(found));
    }
    ASSERT_EQ(controls.entries, Texts{dir / in(name + ".wav")});
    controls.mode = ConversionMode::WavToMp3;
    controls.folder = dir / "out";
    controls.deleteSources = true;
    run();
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(readBytes(dir / out(name + ".mp3")), "tune");
    EXPECT_FALSE(dir.exists(in(name + ".wav")));
    EXPECT_EQ(controls.status, "Done!");
}

TEST_F(RealRun, InPlaceThroughAnotherSpellingKeepsTheConvertedFile) {
    const std::string source = dir.write(in("song.mp3"), "audio");
    controls.mode = ConversionMode::Mp3ToMp3;
    controls.entries = {source};
    // Gives "in/../in" below the test's folder: other text than the source's folder, but the same
    // place.
    controls.folder = dir / in("..") + kSeparator + "in";
    // Source and result are one file here, so deleting the source would destroy the result.
    controls.deleteSources = true;
    run();
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(readBytes(source), "audio");
    EXPECT_FALSE(dir.exists(in("bak.wav")));
    EXPECT_EQ(controls.status, "Done!");
}

TEST_F(RealRun, UsersBakWavStaysAndNoTemporaryIsLeftWhenTheEncodeStepCrashes) {
    const std::string source = dir.write(in("song.mp3"), "audio");
    dir.write(out("bak.wav"), "the user's");
    controls.mode = ConversionMode::Mp3ToMp3;
    controls.entries = {source};
    // An empty name leaves "out" with a trailing separator, so that spelling of a folder is
    // covered too.
    controls.folder = dir / out("");
    controls.deleteSources = true;
    // One MP3 to MP3 file takes two codec runs: the decode passes, the encode crashes.
    plan("ok\ncrash\n");
    run();
    EXPECT_EQ(platform.messages, Texts{"Error: Could not convert " + source + "!"});
    EXPECT_EQ(readBytes(dir / out("bak.wav")), "the user's");
    EXPECT_FALSE(dir.exists(out("bak1.wav")));
    EXPECT_FALSE(dir.exists(out("song.mp3")));
    EXPECT_EQ(readBytes(source), "audio");
}

TEST_F(RealRun, MissingCodecEndsTheRun) {
    const std::string source = dir.write(in("song.mp3"), "audio");
    style.codecName = "no-such-codec";
    // Two entries but one expected message: the run stops at the first instead of failing once per
    // file.
    controls.entries = {source, source};
    controls.folder = dir / "out";
    controls.deleteSources = true;
    run();
    EXPECT_EQ(platform.messages, Texts{"CreateProcess failed."});
    EXPECT_TRUE(dir.exists(in("song.mp3")));
    EXPECT_NE(controls.status, "Done!");
}

}  // namespace
}  // namespace tembrel
