// Windows spellings of one file: another letter case, "..", either slash, the long-path
// prefix; and attributes that must not hide a file from the existence test.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace tembrel::platform {
namespace {

using test::nativePath;
using test::TempFolder;

// Used on whole paths: Windows ignores letter case by default, so the result still names the same
// file. The lambda takes unsigned char because toupper is undefined for negative values, which
// bytes above 0x7F can be as plain char.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

TEST(SameFile, WindowsSpellingsOfOneFile) {
    TempFolder dir;
    dir.makeFolder("x");
    const std::string file = dir.write("x\\a.mp3");
    const std::string other = dir.write("x\\A b.mp3");
    // The path must be a full one with a drive letter, like "C:\...", or putting the long-path
    // prefix before it below would not work.
    ASSERT_EQ(file.substr(1, 2), ":\\");

    EXPECT_TRUE(sameFile(file, dir / "x\\..\\x\\a.mp3"));
    EXPECT_TRUE(sameFile(file, upper(file)));
    EXPECT_TRUE(sameFile(upper(dir / "X\\..\\x\\A.MP3"), file));
    EXPECT_TRUE(sameFile(file, slashes(file)));
    EXPECT_TRUE(sameFile(file, "\\\\?\\" + file));
    EXPECT_FALSE(sameFile(file, other));
    // Resolves to a.mp3 directly in the test folder, where no such file exists.
    EXPECT_FALSE(sameFile(dir / "x\\..\\a.mp3", file));
}

TEST(FileExists, HiddenSystemAndReadOnlyFilesExist) {
    TempFolder dir;
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
                                   DWORD{FILE_ATTRIBUTE_READONLY}}) {
        // The attribute's number keeps the names apart: hidden is 2, which gives "f2.mp3". Each
        // attribute is cleared again at the end of its round, as a read-only file could not be
        // deleted.
        const std::string file = dir.write("f" + std::to_string(attributes) + ".mp3");
        ASSERT_TRUE(::SetFileAttributesW(nativePath(file).c_str(), attributes));
        EXPECT_TRUE(fileExists(file)) << attributes;
        EXPECT_TRUE(fileExists(upper(file))) << attributes;
        ::SetFileAttributesW(nativePath(file).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    dir.makeFolder("folder.mp3");
    EXPECT_FALSE(fileExists(dir / "FOLDER.MP3"));
    // A trailing backslash does not turn the folder into a file either.
    EXPECT_FALSE(fileExists(dir / "folder.mp3\\"));
}

}  // namespace
}  // namespace tembrel::platform
