// The search's attribute mask on a system that has attributes: hidden, system and read-only
// files and a matching sub-folder are all listed.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/directory_search.h"
#include "tests/support/temp_folder.h"

namespace tembrel::platform {
namespace {

using test::nativePath;
using test::TempFolder;
using Names = std::vector<std::string>;

// Sets one attribute combination on each file and reads it back before searching, so that a pass
// really shows the search admitting that attribute.
TEST(SearchDirectory, EveryAttributeIsAdmitted) {
    TempFolder dir;
    // Characters beyond ASCII together with a capital extension: the name must survive conversion
    // and still match the lower-case mask.
    const std::string unusual = "\xC4\xB2sselmeer \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC.WAV";
    // The first pair is typed in full and fixes the element type; the plain braces after it
    // follow.
    for (const auto& [name, attributes] :
         {std::pair{std::string("hidden.wav"), DWORD{FILE_ATTRIBUTE_HIDDEN}},
          {"system.wav", FILE_ATTRIBUTE_SYSTEM},
          {"both.wav", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
          {"readonly.wav", FILE_ATTRIBUTE_READONLY},
          {"archive.wav", FILE_ATTRIBUTE_ARCHIVE},
          {unusual, FILE_ATTRIBUTE_HIDDEN}}) {
        const auto file = nativePath(dir.write(name));
        ASSERT_TRUE(::SetFileAttributesW(file.c_str(), attributes)) << name;
        // Else the system keeps no such attribute and the search below shows nothing.
        ASSERT_EQ(::GetFileAttributesW(file.c_str()) & attributes, attributes) << name;
    }
    dir.makeFolder("folder.wav");
    dir.makeFolder("other");
    dir.write("other\\inner.wav");

    // The search must run while the attributes are still set, so its result is kept and compared
    // only after they are cleared.
    const Names found = searchDirectory(dir / "*.wav");
    // A read-only file cannot be deleted, so the attributes go back to normal before the folder is
    // cleaned up, and before a check can fail.
    for (const std::string& name :
         {std::string("hidden.wav"), std::string("system.wav"), std::string("both.wav"),
          std::string("readonly.wav"), unusual}) {
        ::SetFileAttributesW(nativePath(dir / name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // folder.wav is listed like a file, while inner.wav is missing because sub-folders are not
    // entered. The unusual name starts with byte 0xC4 and therefore sorts last.
    EXPECT_EQ(found, (Names{"archive.wav", "both.wav", "folder.wav", "hidden.wav", "readonly.wav",
                            "system.wav", unusual}));
}

TEST(SearchDirectory, DriveStyleFolderSpellings) {
    TempFolder dir;
    dir.write("a.mp3");
    dir.makeFolder("sub");
    EXPECT_EQ(searchDirectory(dir / "sub\\..\\*.MP3"), Names{"a.mp3"});
    EXPECT_EQ(searchDirectory(dir.path() + "/*.mp3"), Names{"a.mp3"});
    // The slash operator binds tighter than +, so the prefix goes before the finished path.
    // Windows does not normalise a path with this prefix, so it needs a full path with
    // backslashes.
    EXPECT_TRUE(searchDirectory("\\\\?\\" + dir / "*.mp3") == Names{"a.mp3"});
}

}  // namespace
}  // namespace tembrel::platform
