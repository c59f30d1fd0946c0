#include <gtest/gtest.h>

#include <algorithm>

#include "real_run_fixture.h"

namespace tembrel {
namespace {

// The output folder typed in another letter case is the source's own folder: the converted
// file stays, the source is not deleted as if it were another file.
TEST_F(RealRun, InPlaceThroughAnotherLetterCaseKeepsTheConvertedFile) {
    const std::string source = dir.write(in("Song.mp3"), "audio");
    std::string folder = dir / "IN";
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    controls.mode = ConversionMode::Mp3ToMp3;
    controls.entries = {source};
    controls.folder = folder;
    controls.deleteSources = true;
    run();
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(test::readBytes(source), "audio");
    EXPECT_FALSE(dir.exists(in("bak.wav")));
    EXPECT_EQ(controls.status, "Done!");
}

}  // namespace
}  // namespace tembrel
