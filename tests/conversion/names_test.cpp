/*
 * Checks the pure string rules for paths: taking the file name, swapping its extension, naming the
 * output for a mode and ending a folder with one separator. PathStyle carries what differs between
 * platforms, namely which bytes end a folder and, for double-byte text, which bytes lead a
 * character. The functions get plain strings and no file system is involved.
 */
#include "conversion/names.h"

#include <gtest/gtest.h>

namespace tembrel {
namespace {

// Shift-JIS style: 0x81..0x9F and 0xE0..0xFC lead a two-byte character.
bool shiftJisLead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

struct NameCase {
    const char* path;
    const char* fileName;
};

TEST(FileNameOf, WindowsStyleEndsAtBackslashOrColon) {
    const PathStyle style = PathStyle::windows();
    // A colon ends the drive part, so "C:song.mp3" gives "song.mp3". The forward slash is an
    // ordinary byte in this style, which is why "C:/Music/a.mp3" is cut only after the colon.
    const NameCase cases[] = {
        {"C:\\Music\\a.mp3", "a.mp3"},
        {"C:song.mp3", "song.mp3"},
        {"D:\\In\\sub:x.mp3", "x.mp3"},
        {"song.mp3", "song.mp3"},
        {"C:\\Out\\", ""},
        {"C:/Music/a.mp3", "/Music/a.mp3"},
        {"", ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(fileNameOf(c.path, style), c.fileName) << c.path;
    }
}

TEST(FileNameOf, PosixStyleEndsAtSlashOnly) {
    const PathStyle style = PathStyle::posix();
    // A colon or backslash is a legal part of a POSIX file name and has to survive in it.
    const NameCase cases[] = {
        {"/music/a.mp3", "a.mp3"},
        {"/music/C:a.mp3", "C:a.mp3"},
        {"/music/back\\slash.mp3", "back\\slash.mp3"},
        {"a.mp3", "a.mp3"},
        {"/", ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(fileNameOf(c.path, style), c.fileName) << c.path;
    }
}

TEST(FileNameOf, SecondByteOfDoubleByteCharacterIsNoSeparator) {
    // 0x95 0x5C is one character whose second byte is a backslash.
    const std::string path = "C:\\\x95\\dir\\\x95\\.mp3";
    // The last true separator is the one after "dir". The backslash behind the second 0x95 belongs
    // to that character, so the name starts at 0x95.
    EXPECT_EQ(fileNameOf(path, PathStyle::windows(shiftJisLead)), "\x95\\.mp3");
    // Without the lead-byte test the same bytes split at the inner backslash.
    EXPECT_EQ(fileNameOf(path, PathStyle::windows()), ".mp3");
    // A lead byte as the very last byte has no second byte to protect.
    EXPECT_EQ(fileNameOf("C:\\a\x95", PathStyle::windows(shiftJisLead)), "a\x95");
}

TEST(ReplaceExtension, FromTheLastDotOn) {
    // A name without a dot gets the extension added, and one that starts with its only dot is
    // replaced whole: ".mp3" becomes ".wav".
    const std::pair<const char*, const char*> cases[] = {
        {"song.mp3", "song.wav"},
        {"song.MP3", "song.wav"},
        {"song", "song.wav"},
        {"a.b.c.mp3", "a.b.c.wav"},
        {".mp3", ".wav"},
        {"song.", "song.wav"},
        {"", ".wav"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(replaceExtension(name, ".wav"), expected) << name;
    }
}

TEST(OutputNameOf, PerMode) {
    const PathStyle style = PathStyle::windows();
    EXPECT_EQ(outputNameOf("D:\\In\\song.MP3", ConversionMode::Mp3ToWav, style), "song.wav");
    EXPECT_EQ(outputNameOf("D:\\In\\take.wav", ConversionMode::WavToMp3, style), "take.mp3");
    // Mp3ToMp3 keeps the name as it is, even with another extension, so an output in the source's
    // own folder has the source's path.
    EXPECT_EQ(outputNameOf("D:\\In\\x.wav", ConversionMode::Mp3ToMp3, style), "x.wav");
    EXPECT_EQ(outputNameOf("/in/a.b.c.mp3", ConversionMode::Mp3ToWav, PathStyle::posix()),
              "a.b.c.wav");
}

TEST(NormalisedOutputFolder, OneSeparatorUnlessTheLastByteIsOne) {
    const PathStyle windows = PathStyle::windows();
    // Only the last byte decides. "C:/Out/" still gets a backslash because its slash is no
    // separator here, and blanks are kept, not trimmed.
    EXPECT_EQ(normalisedOutputFolder("C:\\Out", windows), "C:\\Out\\");
    EXPECT_EQ(normalisedOutputFolder("C:\\Out\\", windows), "C:\\Out\\");
    EXPECT_EQ(normalisedOutputFolder("C:/Out/", windows), "C:/Out/\\");
    EXPECT_EQ(normalisedOutputFolder("   ", windows), "   \\");
    const PathStyle posix = PathStyle::posix();
    EXPECT_EQ(normalisedOutputFolder("/out", posix), "/out/");
    EXPECT_EQ(normalisedOutputFolder("/", posix), "/");
    EXPECT_EQ(normalisedOutputFolder("/out\\", posix), "/out\\/");
}

}  // namespace
}  // namespace tembrel
