#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace tembrel {

enum class ConversionMode { Mp3ToWav, WavToMp3, Mp3ToMp3 };

// What each mode means for the window, the run and the folder search.
struct ModeInfo {
    ConversionMode mode;
    std::string_view caption;
    bool settingListsEnabled;          // the quality and bitrate lists
    std::string_view outputExtension;  // replaces the source's; empty: name kept as it is
    std::string_view folderMask;
};

inline constexpr std::array<ModeInfo, 3> kModes{{
    {ConversionMode::Mp3ToWav, "Mp3 -->> Wav", false, ".wav", "*.mp3"},
    {ConversionMode::WavToMp3, "Wav -->> Mp3", true, ".mp3", "*.wav"},
    {ConversionMode::Mp3ToMp3, "Mp3 -->> Mp3", true, "", "*.mp3"},
}};

const ModeInfo& modeInfo(ConversionMode mode);

// The mode whose button is checked, the buttons asked in the modes' order; nullopt when none
// is. A run converts nothing in no mode, and work ahead plans nothing for it.
std::optional<ConversionMode> checkedMode(const std::function<bool(ConversionMode)>& isChecked);

}  // namespace tembrel
