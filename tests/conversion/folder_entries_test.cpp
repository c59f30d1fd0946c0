/*
 * Checks how a folder, a mode and a path style become one search pattern, and how the names found
 * become full paths. The fake search records the pattern it is asked for and answers from a
 * prepared map, so a test sees both ends of folderEntries: what it asks and what it makes of the
 * answer. Each test fills the map first, calls once and then compares.
 */
#include "conversion/folder_entries.h"

#include <gtest/gtest.h>

#include <map>

namespace tembrel {
namespace {

// Answers each pattern with prepared names, in the order a search would report them.
class FakeSearch : public DirectorySearch {
  public:
    // Keyed by the exact pattern. A pattern that was not prepared gives an empty list, just as a
    // folder without matches would.
    std::map<std::string, std::vector<std::string>> names;
    std::vector<std::string> patterns;
    std::vector<std::string> search(const std::string& pattern) override {
        patterns.push_back(pattern);
        const auto found = names.find(pattern);
        return found == names.end() ? std::vector<std::string>{} : found->second;
    }
};

TEST(FolderEntries, MaskByModeAndTheJoinOfTheFolder) {
    struct Case {
        const char* folder;
        ConversionMode mode;
        PathStyle style;
        const char* pattern;
        const char* firstEntry;
    };
    // The mask follows the input type, so Mp3ToMp3 looks for *.mp3 as Mp3ToWav does. A folder that
    // already ends in the separator gets no second one, and the empty folder gives the same
    // pattern as "/".
    const Case cases[] = {
        {.folder = "/music",
         .mode = ConversionMode::Mp3ToWav,
         .style = PathStyle::posix(),
         .pattern = "/music/*.mp3",
         .firstEntry = "/music/a"},
        {.folder = "/music",
         .mode = ConversionMode::WavToMp3,
         .style = PathStyle::posix(),
         .pattern = "/music/*.wav",
         .firstEntry = "/music/a"},
        {.folder = "/music",
         .mode = ConversionMode::Mp3ToMp3,
         .style = PathStyle::posix(),
         .pattern = "/music/*.mp3",
         .firstEntry = "/music/a"},
        {.folder = "/",
         .mode = ConversionMode::Mp3ToWav,
         .style = PathStyle::posix(),
         .pattern = "/*.mp3",
         .firstEntry = "/a"},
        {.folder = "",
         .mode = ConversionMode::Mp3ToWav,
         .style = PathStyle::posix(),
         .pattern = "/*.mp3",
         .firstEntry = "/a"},
        {.folder = "C:\\Music",
         .mode = ConversionMode::WavToMp3,
         .style = PathStyle::windows(),
         .pattern = "C:\\Music\\*.wav",
         .firstEntry = "C:\\Music\\a"},
        {.folder = "C:\\",
         .mode = ConversionMode::Mp3ToWav,
         .style = PathStyle::windows(),
         .pattern = "C:\\*.mp3",
         .firstEntry = "C:\\a"},
        // Only the separator of the platform counts as the folder's end.
        {.folder = "/music\\",
         .mode = ConversionMode::Mp3ToWav,
         .style = PathStyle::posix(),
         .pattern = "/music\\/*.mp3",
         .firstEntry = "/music\\/a"},
    };
    for (const Case& c : cases) {
        FakeSearch search;
        // The name is stored under the expected pattern only, so a wrong pattern fails both checks
        // below: the recorded pattern differs and no entry comes back.
        search.names[c.pattern] = {"a"};
        const std::vector<std::string> entries = folderEntries(c.folder, c.mode, c.style, search);
        EXPECT_EQ(search.patterns, std::vector<std::string>{c.pattern}) << c.folder;
        EXPECT_EQ(entries, std::vector<std::string>{c.firstEntry}) << c.folder;
    }
}

TEST(FolderEntries, KeepsTheSearchOrderAndListsEachEntryOnce) {
    FakeSearch search;
    // The repeats of b.mp3 and A.MP3 are dropped at their later places, while A.MP3 and a.mp3 both
    // stay because the comparison minds case.
    search.names["/m/*.mp3"] = {"b.mp3", "A.MP3", "b.mp3", "a.mp3", "A.MP3", "d.mp3"};
    EXPECT_EQ(folderEntries("/m", ConversionMode::Mp3ToWav, PathStyle::posix(), search),
              (std::vector<std::string>{"/m/b.mp3", "/m/A.MP3", "/m/a.mp3", "/m/d.mp3"}));
}

TEST(FolderEntries, NothingFoundGivesNoEntries) {
    FakeSearch search;
    EXPECT_TRUE(
        folderEntries("/empty", ConversionMode::WavToMp3, PathStyle::posix(), search).empty());
}

}  // namespace
}  // namespace tembrel
