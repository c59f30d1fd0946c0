// Symbolic links: on Windows they need a privilege most users lack, so only here.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace tembrel::platform {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

TEST(FileExists, FollowsSymbolicLinks) {
    TempFolder dir;
    const std::string file = dir.write("a.mp3");
    dir.makeFolder("folder.mp3");
    fs::create_symlink(file, dir / "link.mp3");
    fs::create_directory_symlink(dir / "folder.mp3", dir / "dirlink.mp3");
    fs::create_symlink(dir / "gone", dir / "dangling.mp3");

    EXPECT_TRUE(fileExists(dir / "link.mp3"));
    EXPECT_FALSE(fileExists(dir / "dirlink.mp3"));
    EXPECT_FALSE(fileExists(dir / "dangling.mp3"));
}

TEST(NameTaken, ByALinkEvenWhenItsTargetIsGone) {
    TempFolder dir;
    fs::create_symlink(dir / "gone", dir / "bak.wav");
    EXPECT_FALSE(fileExists(dir / "bak.wav"));
    EXPECT_TRUE(nameTaken(dir / "bak.wav"));
}

TEST(SameFile, ThroughASymlinkedFolder) {
    TempFolder dir;
    dir.makeFolder("m");
    const std::string file = dir.write("m/x.mp3");
    fs::create_directory_symlink(dir / "m", dir / "link");
    EXPECT_TRUE(sameFile(file, dir / "link/x.mp3"));
    EXPECT_FALSE(sameFile(dir / "link", file));
}

}  // namespace
}  // namespace tembrel::platform
