#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace tembrel::platform {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

TEST(FileExists, TrueOnlyForSomethingThatIsNoFolder) {
    TempFolder dir;
    const std::string file = dir.write("a b.mp3");
    fs::create_directory(dir / "folder.mp3");
    fs::create_symlink(file, dir / "link.mp3");
    fs::create_directory_symlink(dir / "folder.mp3", dir / "dirlink.mp3");
    fs::create_symlink(dir / "gone", dir / "dangling.mp3");

    EXPECT_TRUE(fileExists(file));
    EXPECT_TRUE(fileExists(dir / "link.mp3"));
    EXPECT_FALSE(fileExists(dir / "folder.mp3"));
    EXPECT_FALSE(fileExists(dir / "dirlink.mp3"));
    EXPECT_FALSE(fileExists(dir / "dangling.mp3"));
    EXPECT_FALSE(fileExists(dir / "missing.mp3"));
    EXPECT_FALSE(fileExists(""));
}

TEST(DeleteFile, RemovesAFileButNeverAFolder) {
    TempFolder dir;
    const std::string file = dir.write("a.mp3");
    fs::create_directory(dir / "sub");
    EXPECT_TRUE(deleteFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(deleteFile(file));
    EXPECT_FALSE(deleteFile(dir / "sub"));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

TEST(SameFile, AnySpellingOfOneFileAndNothingElse) {
    TempFolder dir;
    fs::create_directory(dir / "m");
    const std::string file = dir.write("m/x.mp3");
    const std::string other = dir.write("m/y.mp3");
    fs::create_directory_symlink(dir / "m", dir / "link");
    fs::create_hard_link(file, dir / "hard.mp3");

    EXPECT_TRUE(sameFile(file, file));
    EXPECT_TRUE(sameFile(file, dir / "m/../m/x.mp3"));
    EXPECT_TRUE(sameFile(file, dir / "m//x.mp3"));
    EXPECT_TRUE(sameFile(file, dir / "link/x.mp3"));
    EXPECT_TRUE(sameFile(file, dir / "hard.mp3"));
    EXPECT_FALSE(sameFile(file, other));
    EXPECT_FALSE(sameFile(dir / "m/none.mp3", dir / "m/none.mp3"));
    EXPECT_FALSE(sameFile(file, dir / "m/none.mp3"));
}

}  // namespace
}  // namespace tembrel::platform
