/*
 * Checks searchDirectory against small folders built afresh for each test. Results are bare names
 * without their folder, in byte order, and the mask ignores letter case. No error is reported for
 * a missing folder: it looks the same as an empty one.
 */
#include "platform/directory_search.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace tembrel::platform {
namespace {

using test::kSeparator;
using test::TempFolder;
using Names = std::vector<std::string>;

TEST(SearchDirectory, OneFolderCaseInsensitiveMaskHiddenAndFoldersInByteOrder) {
    TempFolder dir;
    for (const char* name :
         {"b.mp3", "A.MP3", ".hidden.mp3", "c.Mp3", "\xC3\xA4.mp3", "x.wav", "mp3", "y.mp3.wav"}) {
        dir.write(name);
    }
    dir.makeFolder("sub.mp3");
    dir.makeFolder("deeper");
    dir.write(std::string("deeper") + kSeparator + "inner.mp3");

    // By first byte '.' (0x2E) comes before 'A' (0x41), 'b' (0x62) and 0xC3. "mp3" has no dot to
    // match, and inner.mp3 lies a folder deeper.
    EXPECT_EQ(searchDirectory(dir / "*.mp3"),
              (Names{".hidden.mp3", "A.MP3", "b.mp3", "c.Mp3", "sub.mp3", "\xC3\xA4.mp3"}));
    EXPECT_EQ(searchDirectory(dir / "*.WAV"), (Names{"x.wav", "y.mp3.wav"}));
}

TEST(SearchDirectory, NeverDotOrDotDot) {
    TempFolder dir;
    dir.write(".a");
    EXPECT_EQ(searchDirectory(dir / "*"), Names{".a"});
    EXPECT_EQ(searchDirectory(dir / ".*"), Names{".a"});
}

TEST(SearchDirectory, MissingFolderGivesNothing) {
    TempFolder dir;
    EXPECT_TRUE(searchDirectory(dir / "none" + kSeparator + "*.mp3").empty());
    EXPECT_TRUE(searchDirectory(dir / "*.mp3").empty());
}

}  // namespace
}  // namespace tembrel::platform
