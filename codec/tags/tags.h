#pragma once

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

#include <lame/lame.h>

#include "codec/input_file.h"
#include "codec/tags/tag_spans.h"

namespace tembrel {

// The tags carried between an MP3's ID3 tags and a WAV's LIST/INFO strings, as UTF-8.
struct Tags {
    std::string title;
    std::string artist;
    std::string album;
    std::string year;  // a year, or a date as ISO 8601 writes it (2003-05-01)
    std::string comment;
    std::string track;
    std::string genre;

    bool empty() const;

    // The tags of an MP3 where spans found them, read by TagLib through the input's own
    // descriptor. A field comes from the first tag that has it: the leading ID3v2 tags in file
    // order, then the trailing ID3v2, APE and ID3v1 tags from the end back.
    static Tags fromMp3(InputFile& input, const TagSpans& spans);
    // The strings libsndfile read from file, under those that TagLib reads from a WAV's or an
    // AIFF's own chunks: the ID3v2 chunk where it has a field, LIST/INFO otherwise. file may be
    // null: TagLib's part alone.
    static Tags fromSndfile(SNDFILE* file, InputFile& input);

    // The LIST/INFO strings of a WAV: four-character ids and their texts.
    std::vector<std::pair<std::string, std::string>> wavInfo() const;
    // The most an ID3v2 tag holds after its header: its size field has 28 bits.
    static constexpr size_t kId3v2Limit = (size_t{1} << 28) - 1;
    // Room kept for the frames that LAME adds (its own name) and for padding.
    static constexpr size_t kTagReserve = 1024;

    // Sets ID3v2-only tags; must come before lame_init_params. A field that does not fit in
    // tagLimit bytes is cut; the returned lines say which.
    std::vector<std::string> writeTo(lame_global_flags* lame, size_t tagLimit = kId3v2Limit) const;

  private:
    static const std::vector<std::pair<std::string Tags::*, const char*>>& fieldIds();
};

}  // namespace tembrel
