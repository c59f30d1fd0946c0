#pragma once

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

#include <lame/lame.h>

struct mpg123_handle_struct;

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

    // ID3v2 where it has a field, ID3v1 otherwise.
    static Tags fromMpg123(mpg123_handle_struct* handle);
    static Tags fromSndfile(SNDFILE* file);

    // The LIST/INFO strings of a WAV: four-character ids and their texts.
    std::vector<std::pair<std::string, std::string>> wavInfo() const;
    // Sets ID3v2-only tags; must come before lame_init_params.
    void writeTo(lame_global_flags* lame) const;

  private:
    static const std::vector<std::pair<std::string Tags::*, const char*>>& fieldIds();
};

}  // namespace tembrel
