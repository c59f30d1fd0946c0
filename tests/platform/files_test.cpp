/*
 * Checks the file functions for behaviour that is the same on every system: existence, deletion,
 * identity, stamps and temporary files. Each test works in a TempFolder of its own and passes
 * UTF-8 paths joined with the system's separator. Only direct std::filesystem calls need
 * nativePath. The temporary file test follows the order a writer would use: create, then rename to
 * a free name.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace tembrel::platform {
namespace {

using test::kSeparator;
using test::nativePath;
using test::TempFolder;
namespace fs = std::filesystem;

// Written as UTF-8 bytes, so the name does not depend on how the compiler reads the source file.
const std::string kUnusualName = "\xC4\xB2sselmeer \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC.wav";

// A missing parent folder and an empty path simply give false, like a missing file.
TEST(FileExists, TrueOnlyForSomethingThatIsNoFolder) {
    TempFolder dir;
    const std::string file = dir.write("a b.mp3");
    const std::string unusual = dir.write(kUnusualName);
    dir.makeFolder("folder.mp3");

    EXPECT_TRUE(fileExists(file));
    EXPECT_TRUE(fileExists(unusual));
    EXPECT_FALSE(fileExists(dir / "folder.mp3"));
    EXPECT_FALSE(fileExists(dir / "missing.mp3"));
    EXPECT_FALSE(fileExists(dir / "missing" + kSeparator + "a.mp3"));
    EXPECT_FALSE(fileExists(""));
}

TEST(NameTaken, ByAnyEntryFreeOnlyWhenNothingIsThere) {
    TempFolder dir;
    dir.write("a.wav");
    dir.write(kUnusualName);
    dir.makeFolder("bak.wav");
    EXPECT_TRUE(nameTaken(dir / "a.wav"));
    EXPECT_TRUE(nameTaken(dir / kUnusualName));
    EXPECT_TRUE(nameTaken(dir / "bak.wav"));
    EXPECT_FALSE(nameTaken(dir / "bak1.wav"));
    // Nothing can be in a folder that does not exist, so the name counts as free.
    EXPECT_FALSE(nameTaken(dir / "missing" + kSeparator + "bak.wav"));
}

TEST(DeleteFile, RemovesAFileButNeverAFolder) {
    TempFolder dir;
    for (const std::string& name : {std::string("a.mp3"), kUnusualName}) {
        const std::string file = dir.write(name);
        EXPECT_TRUE(deleteFile(file)) << name;
        EXPECT_FALSE(dir.exists(name)) << name;
        // A second deletion finds nothing and must say so, so true means that a file was really
        // removed.
        EXPECT_FALSE(deleteFile(file)) << name;
    }
    dir.makeFolder("sub");
    EXPECT_FALSE(deleteFile(dir / "sub"));
    EXPECT_TRUE(dir.exists("sub"));
    EXPECT_FALSE(deleteFile(""));
}

TEST(SameFile, AnySpellingOfOneFileAndNothingElse) {
    TempFolder dir;
    dir.makeFolder("m");
    const std::string m = std::string("m") + kSeparator;
    const std::string file = dir.write(m + "x.mp3");
    const std::string other = dir.write(m + "y.mp3");
    const std::string unusual = dir.write(m + kUnusualName);
    // A hard link is a second name for the same file, which no comparison of path texts could
    // discover.
    fs::create_hard_link(nativePath(file), nativePath(dir / "hard.mp3"));

    EXPECT_TRUE(sameFile(file, file));
    EXPECT_TRUE(sameFile(file, dir / "m" + kSeparator + ".." + kSeparator + m + "x.mp3"));
    // m already ends in a separator, so this spelling has two in a row.
    EXPECT_TRUE(sameFile(file, dir / m + kSeparator + "x.mp3"));
    EXPECT_TRUE(sameFile(file, dir / "hard.mp3"));
    EXPECT_TRUE(sameFile(unusual, dir / "m" + kSeparator + "." + kSeparator + kUnusualName));
    EXPECT_FALSE(sameFile(file, other));
    EXPECT_FALSE(sameFile(file, unusual));
    // Even the same text twice is false when no file is there: identity is a property of an
    // existing file, not of a path.
    EXPECT_FALSE(sameFile(dir / m + "none.mp3", dir / m + "none.mp3"));
    EXPECT_FALSE(sameFile(file, dir / m + "none.mp3"));
}

TEST(FileStamp, ChangesWithTheFileAndNotWithItsSpelling) {
    TempFolder dir;
    dir.makeFolder("m");
    const std::string file = dir.write(std::string("m") + kSeparator + "a.wav", "first");
    const auto before = fileStamp(file);
    ASSERT_TRUE(before);
    // The extra "." changes the path but not the file, so inode and device must stay equal.
    const auto spelt = fileStamp(dir / "m" + kSeparator + "." + kSeparator + "a.wav");
    ASSERT_TRUE(spelt);
    EXPECT_EQ(spelt->inode, before->inode);
    EXPECT_EQ(spelt->device, before->device);
    EXPECT_EQ(before->size, 5u);
    // Another length on purpose: "first" has 5 bytes and "second take" 11, so the stamps differ
    // even if both writes fall into one tick of the clock.
    dir.write(std::string("m") + kSeparator + "a.wav", "second take");
    const auto after = fileStamp(file);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size, 11u);
    EXPECT_FALSE(fileStamp(dir / "missing.wav"));
}

TEST(TemporaryFile, HiddenUniqueAndNeverRenamedOverAnything) {
    TempFolder dir;
    const std::string folder = dir.path() + kSeparator;
    const auto first = createTemporaryFile(folder);
    const auto second = createTemporaryFile(folder);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const std::string& path : {*first, *second}) {
        // rfind with position 0 looks only at the start, so this is a prefix test. The leading dot
        // is what hides the file on POSIX.
        EXPECT_EQ(path.rfind(folder + ".", 0), 0u) << path;
        EXPECT_TRUE(fileExists(path)) << path;
        // The file exists, empty, as soon as the function returns, so its name is already
        // occupied.
        EXPECT_EQ(test::readBytes(path), "");
    }
    EXPECT_TRUE(renameNoReplace(*first, dir / "out.wav"));
    EXPECT_FALSE(fileExists(*first));
    // out.wav exists from the first rename, so this one must fail and leave its source in place,
    // where the caller can still rename it elsewhere or delete it.
    EXPECT_FALSE(renameNoReplace(*second, dir / "out.wav"));
    EXPECT_TRUE(fileExists(*second));
    dir.makeFolder("sub");
    // A folder blocks the name just as a file does.
    EXPECT_FALSE(renameNoReplace(*second, dir / "sub"));
    EXPECT_FALSE(createTemporaryFile(dir / "missing" + kSeparator));
    const auto free = freeSpace(folder);
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0u);
}

}  // namespace
}  // namespace tembrel::platform
