#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tembrel {

// How long a source plays and in what form it decodes, read from its first bytes: what the
// size of an output is estimated from, since a compressed source says little by its bytes.
struct AudioLength {
    double seconds = 0;
    int rate = 0;
    int channels = 0;
};

// How many of a file's first bytes the readers below want.
constexpr std::size_t kMediaHeadBytes = 64 * 1024;

// From a WAV's header: the data chunk's bytes over the format's bytes per second, which holds
// for compressed formats too. nullopt for anything else.
std::optional<AudioLength> wavLength(std::string_view head, std::uint64_t fileBytes);

// From an MP3's first frame, after any ID3v2 tag: the frame count of a VBR header where there
// is one, else the bytes at the first frame's bitrate. nullopt when no frame is found.
std::optional<AudioLength> mp3Length(std::string_view head, std::uint64_t fileBytes);

}  // namespace tembrel
