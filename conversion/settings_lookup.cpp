#include "conversion/settings_lookup.h"

namespace tembrel {

namespace {

template <class Table>
std::int32_t valueOf(const Table& table, std::string_view text) {
    std::int32_t value = kNotChosen;
    for (const SettingEntry& entry : table) {
        if (entry.text == text) {
            value = entry.value;
        }
    }
    return value;
}

}  // namespace

std::int32_t qualityNumberOf(std::string_view text) {
    return valueOf(kQualityEntries, text);
}

std::int32_t bitrateOf(std::string_view text) {
    return valueOf(kBitrateEntries, text);
}

std::optional<EncoderSettings> lookUpSettings(BatchControls& controls, BatchPlatform& platform) {
    const std::int32_t quality = qualityNumberOf(controls.qualityText());
    if (quality == kNotChosen) {
        platform.showMessage("Please specify Mp3 quality");
        return std::nullopt;
    }
    const std::int32_t bitrate = bitrateOf(controls.bitrateText());
    if (bitrate == kNotChosen) {
        platform.showMessage("Please specify Mp3 Bitrate");
        return std::nullopt;
    }
    return EncoderSettings{quality, bitrate};
}

std::optional<EncoderSettings> chosenSettings(BatchControls& controls) {
    const std::int32_t quality = qualityNumberOf(controls.qualityText());
    const std::int32_t bitrate = bitrateOf(controls.bitrateText());
    if (quality == kNotChosen || bitrate == kNotChosen) {
        return std::nullopt;
    }
    return EncoderSettings{quality, bitrate};
}

}  // namespace tembrel
