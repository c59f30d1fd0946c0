#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tembrel {

struct SettingEntry {
    std::string_view text;
    std::int32_t value;
};

// The entries of the quality list, in list order.
inline constexpr std::array<SettingEntry, 4> kQualityEntries{{
    {"Very high quality, but very slow", 0},
    {"High quality, slow (recommended)", 2},
    {"Normal quality, normal speed", 7},
    {"Bad quality, but very fast", 9},
}};

// The entries of the bitrate list, in list order. Two-digit numbers carry two blanks so that the
// units line up; the blanks are part of the texts that the lookup compares.
inline constexpr std::array<SettingEntry, 14> kBitrateEntries{{
    {"32  Kbit/s", 32},
    {"40  Kbit/s", 40},
    {"48  Kbit/s", 48},
    {"56  Kbit/s", 56},
    {"64  Kbit/s", 64},
    {"80  Kbit/s", 80},
    {"96  Kbit/s", 96},
    {"112 Kbit/s", 112},
    {"128 Kbit/s (recommended)", 128},
    {"160 Kbit/s", 160},
    {"192 Kbit/s", 192},
    {"224 Kbit/s", 224},
    {"256 Kbit/s", 256},
    {"320 Kbit/s", 320},
}};

}  // namespace tembrel
