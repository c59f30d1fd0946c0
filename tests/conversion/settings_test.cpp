/*
 * Checks how the texts picked in the quality and bitrate lists become the numbers the encoder is
 * called with. lookUpSettings reads the quality first and the bitrate second, and stops with a
 * message at the first one it cannot find. The fake window supplies the texts and counts the
 * bitrate reads, while the fake platform collects the messages. One test follows the numbers on
 * into the encoder's argument list.
 */
#include "conversion/settings_lookup.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace tembrel {
namespace {

using testing::FakePlatform;
using testing::FakeWindow;

// What the user picks in the two lists is what the encoder is called with.
TEST(SettingsLookup, ChosenTextsReachTheEncodersCall) {
    struct Row {
        const char* quality;
        const char* bitrate;
        const char* q;
        const char* b;
    };
    // The texts must match to the byte, including the two spaces in "32  Kbit/s", and the numbers
    // are kept as text because that is how they appear among the arguments.
    const Row rows[] = {
        {.quality = "High quality, slow (recommended)",
         .bitrate = "128 Kbit/s (recommended)",
         .q = "2",
         .b = "128"},
        {.quality = "Very high quality, but very slow",
         .bitrate = "320 Kbit/s",
         .q = "0",
         .b = "320"},
        {.quality = "Bad quality, but very fast", .bitrate = "32  Kbit/s", .q = "9", .b = "32"},
        {.quality = "Normal quality, normal speed", .bitrate = "112 Kbit/s", .q = "7", .b = "112"},
    };
    for (const Row& row : rows) {
        FakeWindow window;
        FakePlatform platform;
        window.quality = row.quality;
        window.bitrate = row.bitrate;
        const auto settings = lookUpSettings(window, platform);
        ASSERT_TRUE(settings) << row.quality << " / " << row.bitrate;
        // The source's name decides the output's: /in/a.wav and the folder /out/ give /out/a.mp3,
        // the last argument.
        const CodecCall call =
            wavToMp3Call("/p/", "/in/a.wav", "/out/", *settings, PathStyle::posix());
        EXPECT_EQ(codecArguments(call),
                  (std::vector<std::string>{"-q", row.q, "-b", row.b, "/in/a.wav", "/out/a.mp3"}));
        EXPECT_TRUE(platform.messages.empty());
    }
}

// Each entry the lists show is found by its own text, none shadowed by another.
TEST(SettingsLookup, EveryEntryIsFoundByItsText) {
    // Should two entries carry the same text with different values, at least one of them would
    // fail here.
    for (const SettingEntry& entry : kQualityEntries) {
        EXPECT_EQ(qualityNumberOf(entry.text), entry.value) << entry.text;
    }
    for (const SettingEntry& entry : kBitrateEntries) {
        EXPECT_EQ(bitrateOf(entry.text), entry.value) << entry.text;
    }
}

TEST(SettingsLookup, ComparisonIsExact) {
    // Near misses of real entries: one space for two, another case, a leading or trailing space,
    // the bare number. None may be found by trimming or by a partial match.
    for (const char* text :
         {"", "32 Kbit/s", "128 Kbit/s", "32  kbit/s", " 40  Kbit/s", "320 Kbit/s ", "320"}) {
        EXPECT_FALSE(bitrateOf(text)) << '"' << text << '"';
    }
    for (const char* text :
         {"", "high quality, slow (recommended)", "Normal quality, normal speed ", "Bad quality"}) {
        EXPECT_FALSE(qualityNumberOf(text)) << '"' << text << '"';
    }
}

TEST(SettingsLookup, MissingQualityShowsOnlyItsMessageAndNeverReadsTheBitrate) {
    // Both texts are left unset. The read count of zero shows that the lookup ends at the quality,
    // so the user gets one message and not two.
    FakeWindow window;
    FakePlatform platform;
    EXPECT_FALSE(lookUpSettings(window, platform));
    EXPECT_EQ(platform.messages, std::vector<std::string>{"Please specify Mp3 quality"});
    EXPECT_EQ(window.bitrateReads, 0);
}

TEST(SettingsLookup, MissingBitrateShowsItsMessage) {
    FakeWindow window;
    FakePlatform platform;
    // With the quality found, the bitrate's message is the only one expected.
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
    // Zero is a real quality, the one for the slowest setting. Whether a choice was made must
    // therefore be read from the optional and not from the number.
    EXPECT_EQ(settings->quality, 0);
    EXPECT_EQ(settings->bitrate, 40);
    EXPECT_TRUE(platform.messages.empty());
}

}  // namespace
}  // namespace tembrel
