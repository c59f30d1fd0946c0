#include "conversion/settings_lookup.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace tembrel {
namespace {

using testing::FakePlatform;
using testing::FakeWindow;

TEST(SettingsLookup, EveryEntryGivesItsRowValue) {
    const std::pair<const char*, int> quality[] = {
        {"Very high quality, but very slow", 0},
        {"High quality, slow (recommended)", 2},
        {"Normal quality, normal speed", 7},
        {"Bad quality, but very fast", 9},
    };
    for (const auto& [text, value] : quality) {
        EXPECT_EQ(qualityNumberOf(text), value) << text;
    }
    const std::pair<const char*, int> bitrate[] = {
        {"32  Kbit/s", 32},  {"40  Kbit/s", 40},  {"48  Kbit/s", 48},
        {"56  Kbit/s", 56},  {"64  Kbit/s", 64},  {"80  Kbit/s", 80},
        {"96  Kbit/s", 96},  {"112 Kbit/s", 112}, {"128 Kbit/s (recommended)", 128},
        {"160 Kbit/s", 160}, {"192 Kbit/s", 192}, {"224 Kbit/s", 224},
        {"256 Kbit/s", 256}, {"320 Kbit/s", 320},
    };
    for (const auto& [text, value] : bitrate) {
        EXPECT_EQ(bitrateOf(text), value) << text;
    }
}

TEST(SettingsLookup, ComparisonIsExact) {
    for (const char* text :
         {"", "32 Kbit/s", "128 Kbit/s", "32  kbit/s", " 40  Kbit/s", "320 Kbit/s ", "320"}) {
        EXPECT_EQ(bitrateOf(text), kNotChosen) << '"' << text << '"';
    }
    for (const char* text :
         {"", "high quality, slow (recommended)", "Normal quality, normal speed ", "Bad quality"}) {
        EXPECT_EQ(qualityNumberOf(text), kNotChosen) << '"' << text << '"';
    }
}

TEST(SettingsLookup, MissingQualityShowsOnlyItsMessageAndNeverReadsTheBitrate) {
    FakeWindow window;
    FakePlatform platform;
    EXPECT_FALSE(lookUpSettings(window, platform));
    EXPECT_EQ(platform.messages, std::vector<std::string>{"Please specify Mp3 quality"});
    EXPECT_EQ(window.bitrateReads, 0);
}

TEST(SettingsLookup, MissingBitrateShowsItsMessage) {
    FakeWindow window;
    FakePlatform platform;
    window.quality = "High quality, slow (recommended)";
    EXPECT_FALSE(lookUpSettings(window, platform));
    EXPECT_EQ(platform.messages, std::vector<std::string>{"Please specify Mp3 Bitrate"});
}

TEST(SettingsLookup, BothChosen) {
    FakeWindow window;
    FakePlatform platform;
    window.quality = "Very high quality, but very slow";
    window.bitrate = "40  Kbit/s";
    const auto settings = lookUpSettings(window, platform);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->quality, 0);
    EXPECT_EQ(settings->bitrate, 40);
    EXPECT_TRUE(platform.messages.empty());
}

}  // namespace
}  // namespace tembrel
