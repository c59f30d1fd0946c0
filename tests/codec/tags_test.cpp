#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>

#include "codec/tags/tags.h"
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

std::string be32(uint32_t v, bool syncsafe) {
    int shift = syncsafe ? 7 : 8;
    std::string out(4, '\0');
    for (int i = 3; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<char>(v & ((1u << shift) - 1));
        v >>= shift;
    }
    return out;
}

std::string le32(uint32_t v) {
    std::string out(4, '\0');
    for (size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return out;
}

// An ID3v2.4 frame by its published layout; flags is the second flag byte (0x08 compressed,
// 0x02 unsynchronised, 0x01 with the data length first).
std::string frame24(const std::string& id, const std::string& body, char flags = 0) {
    return id + be32(static_cast<uint32_t>(body.size()), true) + std::string(1, '\0') +
           std::string(1, flags) + body;
}

std::string tag24(const std::string& frames) {
    return std::string("ID3\x04\x00\x00", 6) + be32(static_cast<uint32_t>(frames.size()), true) +
           frames;
}

// ID3v2.4 with a footer: the header's flag 0x10, and the header again at the end as "3DI".
std::string tag24WithFooter(const std::string& frames) {
    std::string size = be32(static_cast<uint32_t>(frames.size()), true);
    return std::string("ID3\x04\x00\x10", 6) + size + frames + std::string("3DI\x04\x00\x10", 6) +
           size;
}

// An ID3v2.3 frame: a plain 32-bit size and two flag bytes.
std::string frame23(const std::string& id, const std::string& body) {
    return id + be32(static_cast<uint32_t>(body.size()), false) + std::string(2, '\0') + body;
}

// ID3v2.3 with an extended header (flag 0x40): its size (6, not counting itself), two flag
// bytes and the padding size.
std::string tag23WithExtendedHeader(const std::string& frames) {
    std::string extended = be32(6, false) + std::string(2, '\0') + be32(0, false);
    return std::string("ID3\x03\x00\x40", 6) +
           be32(static_cast<uint32_t>(extended.size() + frames.size()), true) + extended + frames;
}

const std::string kTwoFields23 = frame23("TIT2", std::string("\x00"
                                                             "Extended Title",
                                                             15)) +
                                 frame23("TPE1", std::string("\x00"
                                                             "Extended Artist",
                                                             16));

// Many user-defined text frames and comments of distinct descriptions, which nothing here
// reads, and the seven fields after them.
std::string crowdedTag() {
    std::string frames;
    for (int i = 0; i < 2000; ++i) {
        frames += frame24("TXXX",
                          "\x03"
                          "description " +
                              std::to_string(i) + '\0' + "value");
        frames += frame24("COMM",
                          "\x03"
                          "eng"
                          "note " +
                              std::to_string(i) + '\0' + "text");
    }
    frames += frame24("TIT2",
                      "\x03"
                      "Crowded Title") +
              frame24("TPE1",
                      "\x03"
                      "Crowded Artist") +
              frame24("TALB",
                      "\x03"
                      "Crowded Album") +
              frame24("TDRC",
                      "\x03"
                      "2005") +
              frame24("COMM", std::string("\x03"
                                          "eng\0Crowded Comment",
                                          20)) +
              frame24("TRCK",
                      "\x03"
                      "7") +
              frame24("TCON",
                      "\x03"
                      "Folk");
    return tag24(frames);
}

// A zlib stream of one stored block: what a compressed frame holds, with no zlib needed here.
std::string zlibStored(const std::string& data) {
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    auto n = static_cast<uint16_t>(data.size());
    std::string out("\x78\x01\x01", 3);
    out += std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8),
                       static_cast<char>(~n & 0xFF), static_cast<char>((~n >> 8) & 0xFF)};
    return out + data + be32((b << 16) | a, false);
}

// APEv2 with a footer only; the size counts the items and the footer.
std::string apeTag(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string body;
    for (const auto& [key, value] : items) {
        body += le32(static_cast<uint32_t>(value.size())) + le32(0) + key + '\0' + value;
    }
    return body + "APETAGEX" + le32(2000) + le32(static_cast<uint32_t>(body.size() + 32)) +
           le32(static_cast<uint32_t>(items.size())) + le32(0) + std::string(8, '\0');
}

// The leading ID3v2 tag of an MP3 that lame made with these options.
std::string lameTag(const TempFolder& dir, const std::vector<std::string>& options) {
    std::vector<std::string> argv{"lame", "--quiet", "-f", "--id3v2-only"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {dir.file("in.wav"), dir.file("tagged.mp3")});
    EXPECT_EQ(run(argv).exitCode, 0);
    std::string mp3 = readBytes(dir.file("tagged.mp3"));
    if (mp3.size() < 10 || mp3.compare(0, 3, "ID3") != 0) {
        ADD_FAILURE() << "lame wrote no ID3v2 tag";
        return {};
    }
    uint32_t size = 0;
    for (size_t i = 6; i < 10; ++i) {
        size = (size << 7) | static_cast<unsigned char>(mp3[i]);
    }
    return mp3.substr(0, 10 + size);
}

struct Mp3TagCase {
    const char* name;
    // The tags before and after lame's untagged stream; LAME1 and LAME2 stand for tags that
    // lame makes (a title; a title and an artist).
    std::vector<std::string> before;
    std::string after;
    std::vector<std::pair<int, std::string>> expected;
};

void PrintTo(const Mp3TagCase& c, std::ostream* os) {
    *os << c.name;
}

class Mp3TagsRead : public ::testing::TestWithParam<Mp3TagCase> {};

TEST_P(Mp3TagsRead, IntoTheWav) {
    const Mp3TagCase& c = GetParam();
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 11025});
    std::string mp3;
    for (const std::string& part : c.before) {
        mp3 += part == "LAME1"   ? lameTag(dir, {"--tt", "First Title"})
               : part == "LAME2" ? lameTag(dir, {"--tt", "Second Title", "--ta", "Second Artist"})
                                 : part;
    }
    ASSERT_EQ(run({"lame", "--quiet", "-f", dir.file("in.wav"), dir.file("bare.mp3")}).exitCode, 0);
    mp3 += readBytes(dir.file("bare.mp3")) + c.after;
    writeBytes(dir.file("in.mp3"), mp3);

    RunResult result = runCodec({"--decode", dir.file("in.mp3"), dir.file("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (const auto& [which, text] : c.expected) {
        EXPECT_EQ(readString(dir.file("out.wav"), which), text) << "string " << which;
    }
    EXPECT_EQ(readAudio(dir.file("out.wav")).frames(), 11025);
}

INSTANTIATE_TEST_SUITE_P(
    Codec, Mp3TagsRead,
    ::testing::Values(
        Mp3TagCase{
            "CompressedFrame",
            {tag24(frame24("TIT2", be32(13, true) + zlibStored(std::string("\x03Packed Title")),
                           '\x09') +
                   frame24("TPE1", std::string("\x03Plain Artist")))},
            "",
            {{SF_STR_TITLE, "Packed Title"}, {SF_STR_ARTIST, "Plain Artist"}}},
        // Latin-1 "\xFF\xE0", with the zero byte that unsynchronisation puts after 0xFF.
        Mp3TagCase{"UnsynchronisedFrame",
                   {tag24(frame24("TALB", std::string("\x00\xFF\x00\xE0", 4), '\x02'))},
                   "",
                   {{SF_STR_ALBUM, "\xC3\xBF\xC3\xA0"}}},
        // ID3v2.2: three-letter ids and sizes of three bytes.
        Mp3TagCase{"Id3v22",
                   {std::string("ID3\x02\x00\x00\x00\x00\x00\x0E", 10) + "TT2" +
                    std::string("\x00\x00\x08\x00", 4) + "Old One"},
                   "",
                   {{SF_STR_TITLE, "Old One"}}},
        // The first tag's fields win; the second adds what the first lacks.
        Mp3TagCase{"TwoId3v2TagsInARow",
                   {"LAME1", "LAME2"},
                   "",
                   {{SF_STR_TITLE, "First Title"}, {SF_STR_ARTIST, "Second Artist"}}},
        // Forms that other readers take and TagLib 1.13 does not read whole.
        Mp3TagCase{"Id3v23ExtendedHeader",
                   {tag23WithExtendedHeader(kTwoFields23)},
                   "",
                   {{SF_STR_TITLE, "Extended Title"}, {SF_STR_ARTIST, "Extended Artist"}}},
        // TagLib takes the footer's 10 bytes off the frames: a last frame shorter than that
        // and its header is lost.
        Mp3TagCase{"Id3v24Footer",
                   {tag24WithFooter(frame24("TIT2",
                                            "\x03"
                                            "Footer Title") +
                                    frame24("TPE1",
                                            "\x03"
                                            "Footer"))},
                   "",
                   {{SF_STR_TITLE, "Footer Title"}, {SF_STR_ARTIST, "Footer"}}},
        Mp3TagCase{"ZeroSizeFrame",
                   {tag24(frame24("TIT2",
                                  "\x03"
                                  "Before") +
                          frame24("TXXX", "") +
                          frame24("TPE1",
                                  "\x03"
                                  "After"))},
                   "",
                   {{SF_STR_TITLE, "Before"}, {SF_STR_ARTIST, "After"}}},
        Mp3TagCase{"ManyFramesNothingReads",
                   {crowdedTag()},
                   "",
                   {{SF_STR_TITLE, "Crowded Title"},
                    {SF_STR_ARTIST, "Crowded Artist"},
                    {SF_STR_ALBUM, "Crowded Album"},
                    {SF_STR_DATE, "2005"},
                    {SF_STR_COMMENT, "Crowded Comment"},
                    {SF_STR_TRACKNUMBER, "7"},
                    {SF_STR_GENRE, "Folk"}}},
        Mp3TagCase{"ApeAfterTheAudio",
                   {},
                   apeTag({{"Title", "Ape Title"}, {"Year", "2004"}}),
                   {{SF_STR_TITLE, "Ape Title"}, {SF_STR_DATE, "2004"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct WavChunkCase {
    const char* name;
    std::vector<std::pair<int, std::string>> info;  // LIST/INFO strings beside the chunk
    std::map<std::string, std::string> expected;    // in the MP3, as ffprobe names them
    std::string tag = "";                           // the chunk's; lame's where empty
};

void PrintTo(const WavChunkCase& c, std::ostream* os) {
    *os << c.name;
}

class WavId3Chunk : public ::testing::TestWithParam<WavChunkCase> {};

// A WAV may hold an ID3v2 tag in an "id3 " chunk, as some taggers write it, beside or in place
// of LIST/INFO; the tag here is one that lame made.
TEST_P(WavId3Chunk, ReachesTheMp3) {
    const WavChunkCase& c = GetParam();
    if (!haveTool("ffprobe")) {
        GTEST_SKIP() << "needs ffprobe";
    }
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 11025});
    std::string tag =
        !c.tag.empty()
            ? c.tag
            : lameTag(dir, {"--tt", "Chunk Title", "--ta", "Chunk Artist", "--ty", "2001"});
    writeWav(dir.file("in.wav"), WavParams{.frames = 11025}, c.info);
    std::string wav = readBytes(dir.file("in.wav"));
    wav +=
        "id3 " + le32(static_cast<uint32_t>(tag.size())) + tag + std::string(tag.size() % 2, '\0');
    wav.replace(4, 4, le32(static_cast<uint32_t>(wav.size() - 8)));
    writeBytes(dir.file("chunk.wav"), wav);
    // The chunk is what an independent reader takes for tags (ffprobe shows it only where
    // there is no LIST/INFO).
    if (c.info.empty()) {
        ASSERT_EQ(probeTags(dir.file("chunk.wav"))["artist"], c.expected.at("artist"));
    }

    RunResult result =
        runCodec({"-q", "7", "-b", "128", dir.file("chunk.wav"), dir.file("out.mp3")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    auto tags = probeTags(dir.file("out.mp3"));
    for (const auto& [key, value] : c.expected) {
        EXPECT_EQ(tags[key], value) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codec, WavId3Chunk,
    ::testing::Values(
        WavChunkCase{
            "Alone", {}, {{"title", "Chunk Title"}, {"artist", "Chunk Artist"}, {"date", "2001"}}},
        // The chunk's fields come first; LIST/INFO gives the others.
        WavChunkCase{"BesideInfo",
                     {{SF_STR_TITLE, "Info Title"}, {SF_STR_COMMENT, "info comment"}},
                     {{"title", "Chunk Title"}, {"comment", "info comment"}}},
        WavChunkCase{"Id3v23ExtendedHeader",
                     {},
                     {{"title", "Extended Title"}, {"artist", "Extended Artist"}},
                     tag23WithExtendedHeader(kTwoFields23)}),
    [](const auto& info) { return std::string(info.param.name); });

// LIST/INFO has no encoding of its own: older taggers wrote the system's 8-bit one, most often
// Windows-1252 (Latin-1 with quotes, dashes and the euro sign in 0x80-0x9F). The long comment is
// one that libsndfile drops, with the whole list, so that TagLib alone reads it.
TEST(WavInfo, EightBitStringsReachTheMp3AsWindows1252) {
    if (!haveTool("ffprobe")) {
        GTEST_SKIP() << "needs ffprobe";
    }
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 11025});
    std::string wav = readBytes(dir.file("in.wav"));
    std::string info = "INFO";
    for (const auto& [id, text] : {std::pair<std::string, std::string>{"INAM", "Caf\xE9"},
                                   {"IART", "Caf\xC3\xA9 UTF-8"},
                                   {"IPRD", "\x93Quoted\x94 \x96 \x80\x85 \x81"},
                                   {"ICMT", std::string(6000, '\xE9')}}) {
        std::string value = text + '\0';
        info += id + le32(static_cast<uint32_t>(value.size())) + value +
                std::string(value.size() % 2, '\0');
    }
    wav += "LIST" + le32(static_cast<uint32_t>(info.size())) + info;
    wav.replace(4, 4, le32(static_cast<uint32_t>(wav.size() - 8)));
    writeBytes(dir.file("latin1.wav"), wav);

    RunResult result =
        runCodec({"-q", "7", "-b", "128", dir.file("latin1.wav"), dir.file("out.mp3")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto tags = probeTags(dir.file("out.mp3"));
    EXPECT_EQ(tags["title"], "Caf\xC3\xA9");
    EXPECT_EQ(tags["artist"], "Caf\xC3\xA9 UTF-8");
    // 0x81 has no character in Windows-1252 and stays U+0081, as web browsers read it.
    EXPECT_EQ(tags["album"],
              "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x93 \xE2\x82\xAC\xE2\x80\xA6 \xC2\x81");
    std::string comment;
    for (int i = 0; i < 6000; ++i) {
        comment += "\xC3\xA9";
    }
    EXPECT_TRUE(tags["comment"] == comment) << tags["comment"].substr(0, 40);
}

// ffmpeg writes an AIFF's tags as an ID3v2 chunk, beside a NAME chunk for the title alone.
TEST(AiffId3Chunk, ReachesTheMp3) {
    if (!haveTool("ffmpeg") || !haveTool("ffprobe")) {
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    }
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 11025});
    ASSERT_EQ(run({"ffmpeg", "-loglevel", "error", "-i", dir.file("in.wav"), "-write_id3v2", "1",
                   "-metadata", "title=Aiff Title", "-metadata", "artist=Aiff Artist", "-metadata",
                   "date=2002", dir.file("in.aiff")})
                  .exitCode,
              0);
    RunResult result = runCodec({"-q", "7", "-b", "128", dir.file("in.aiff"), dir.file("out.mp3")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    auto tags = probeTags(dir.file("out.mp3"));
    EXPECT_EQ(tags["title"], "Aiff Title");
    EXPECT_EQ(tags["artist"], "Aiff Artist");
    EXPECT_EQ(tags["date"], "2002");
}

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
