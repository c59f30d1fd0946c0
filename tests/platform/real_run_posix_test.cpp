/*
 * Converts an MP3 in place through a symbolic link to its own folder, with deletion of sources on,
 * and checks that the result survives.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "real_run_fixture.h"

namespace tembrel {
namespace {

TEST_F(RealRun, InPlaceThroughASymlinkedSpellingKeepsTheConvertedFile) {
    const std::string source = dir.write("in/song.mp3", "audio");
    std::filesystem::create_directory_symlink(dir / "in", dir / "alias");
    struct stat before {};
    ::stat(source.c_str(), &before);
    controls.mode = ConversionMode::Mp3ToMp3;
    controls.entries = {source};
    controls.folder = dir / "alias";
    controls.deleteSources = true;
    run();
    EXPECT_TRUE(platform.messages.empty());
    struct stat after {};
    ASSERT_EQ(::stat(source.c_str(), &after), 0);
    // The result has the same bytes as the source, so only the inode shows that a conversion took
    // place.
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced by the encode step's file
    EXPECT_EQ(test::readBytes(source), "audio");
    EXPECT_FALSE(dir.exists("in/bak.wav"));
}

}  // namespace
}  // namespace tembrel
