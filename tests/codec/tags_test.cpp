#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "codec/tags.h"
#include "tests/codec/codec_support.h"

namespace tembrel::test {
namespace {

// The tags as ffmpeg's reader names them (title, artist, date, comment, ...), for WAV and MP3.
std::map<std::string, std::string> probeTags(const std::string& path) {
    RunResult result = run({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of",
                            "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> tags;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        auto equals = line.find('=');
        if (line.rfind("TAG:", 0) == 0 && equals != std::string::npos) {
            tags[line.substr(4, equals - 4)] = line.substr(equals + 1);
        }
    }
    return tags;
}

struct TagCase {
    const char* name;
    // The tool and its arguments that make OUT (an MP3) from IN (a WAV).
    std::vector<std::string> encoder;
    std::map<std::string, std::string> expected;
};

void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

class TagsCarried : public ::testing::TestWithParam<TagCase> {};

// MP3 to WAV and on to MP3 again, as the window's MP3-to-MP3 mode does it.
TEST_P(TagsCarried, WholeIntoOurWavAndBackIntoAnMp3) {
    const TagCase& c = GetParam();
    if (!haveTool(c.encoder[0]) || !haveTool("ffprobe")) {
        GTEST_SKIP() << "needs " << c.encoder[0] << " and ffprobe";
    }
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 11025});
    std::vector<std::string> encoder;
    for (const auto& a : c.encoder) {
        encoder.push_back(a == "IN" ? dir.file("in.wav") : a == "OUT" ? dir.file("in.mp3") : a);
    }
    ASSERT_EQ(run(encoder).exitCode, 0);
    RunResult decode = runCodec({"--decode", dir.file("in.mp3"), dir.file("ours.wav")});
    ASSERT_EQ(decode.exitCode, 0) << decode.err;
    EXPECT_EQ(decode.err, "");
    RunResult encode =
        runCodec({"-q", "7", "-b", "128", dir.file("ours.wav"), dir.file("again.mp3")});
    ASSERT_EQ(encode.exitCode, 0) << encode.err;
    EXPECT_EQ(encode.err, "");
    for (const char* file : {"ours.wav", "again.mp3"}) {
        auto tags = probeTags(dir.file(file));
        for (const auto& [key, value] : c.expected) {
            EXPECT_EQ(tags[key].size(), value.size()) << file << " " << key;
            EXPECT_TRUE(tags[key] == value)
                << file << " " << key << ": " << tags[key].substr(0, 80);
        }
    }
}

const std::string kLongTitle(5000, 't');
const std::string kLongComment(20000, 'c');

INSTANTIATE_TEST_SUITE_P(
    Codec, TagsCarried,
    ::testing::Values(
        TagCase{"Id3v24DateFromFfmpeg",
                {"ffmpeg", "-loglevel", "error", "-i", "IN", "-id3v2_version", "4", "-metadata",
                 "date=2003-05-01", "-metadata", "title=Four", "OUT"},
                {{"date", "2003-05-01"}, {"title", "Four"}}},
        TagCase{"Id3v23YearAndDayFromFfmpeg",
                {"ffmpeg", "-loglevel", "error", "-i", "IN", "-id3v2_version", "3", "-metadata",
                 "date=2003-05-01", "OUT"},
                {{"date", "2003-05-01"}}},
        TagCase{"YearAloneFromLame",
                {"lame", "--quiet", "--id3v2-only", "--ty", "1999", "IN", "OUT"},
                {{"date", "1999"}}},
        TagCase{"LongTitleAndCommentFromLame",
                {"lame", "--quiet", "--id3v2-only", "--tt", kLongTitle, "--tc", kLongComment,
                 "--ta", "Some Artist", "IN", "OUT"},
                {{"title", kLongTitle}, {"comment", kLongComment}, {"artist", "Some Artist"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// No real file reaches the 256 MB that an ID3v2 tag holds, so the limit is made small here.
TEST(TagLimit, OnlyTheFieldThatDoesNotFitIsCutAndSaidSo) {
    Tags tags;
    tags.title = std::string(3000, 't');
    tags.artist = "Some Artist";
    tags.comment = "a comment";
    lame_global_flags* lame = lame_init();
    ASSERT_NE(lame, nullptr);
    std::vector<std::string> cuts = tags.writeTo(lame, 2000 + Tags::kTagReserve);
    lame_set_in_samplerate(lame, 44100);
    lame_set_write_id3tag_automatic(lame, 0);
    ASSERT_GE(lame_init_params(lame), 0);
    std::vector<unsigned char> tag(lame_get_id3v2_tag(lame, nullptr, 0));
    lame_get_id3v2_tag(lame, tag.data(), tag.size());
    lame_close(lame);

    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_NE(cuts[0].find("title tag of 3000 characters"), std::string::npos) << cuts[0];
    EXPECT_LE(tag.size(), 10 + 2000 + Tags::kTagReserve);
    std::string bytes(tag.begin(), tag.end());
    EXPECT_NE(bytes.find("Some Artist"), std::string::npos);
    EXPECT_NE(bytes.find("a comment"), std::string::npos);
    auto titleLength = std::count(bytes.begin(), bytes.end(), 't');
    EXPECT_GT(titleLength, 1900);
    EXPECT_LT(titleLength, 2000);
}

}  // namespace
}  // namespace tembrel::test
