/*
 * Maps the chosen quality and bitrate texts to encoder numbers through one shared table scan, for
 * a caller that prompts the user and one that stays silent.
 */
#include "conversion/settings_lookup.h"

namespace tembrel {

namespace {

template <class Table>
std::optional<std::int32_t> valueOf(const Table& table, std::string_view text) {
    std::optional<std::int32_t> value;
    // The scan runs on after a match, so the later of two equal texts would win. A bare "128
    // Kbit/s" yields nullopt, as the entry reads "128 Kbit/s (recommended)".
    for (const SettingEntry& entry : table) {
        if (entry.text == text) {
            value = entry.value;
        }
    }
    return value;
}

}  // namespace

std::optional<std::int32_t> qualityNumberOf(std::string_view text) {
    return valueOf(kQualityEntries, text);
}

std::optional<std::int32_t> bitrateOf(std::string_view text) {
    return valueOf(kBitrateEntries, text);
}

std::optional<EncoderSettings> lookUpSettings(BatchControls& controls, BatchPlatform& platform) {
    const std::optional<std::int32_t> quality = qualityNumberOf(controls.qualityText());
    // Tests for presence, not for the number: "Very high quality, but very slow" yields 0, a valid
    // choice.
    if (!quality) {
        platform.showMessage("Please specify Mp3 quality");
        return std::nullopt;
    }
    const std::optional<std::int32_t> bitrate = bitrateOf(controls.bitrateText());
    if (!bitrate) {
        platform.showMessage("Please specify Mp3 Bitrate");
        return std::nullopt;
    }
    return EncoderSettings{*quality, *bitrate};
}

std::optional<EncoderSettings> chosenSettings(BatchControls& controls) {
    const std::optional<std::int32_t> quality = qualityNumberOf(controls.qualityText());
    const std::optional<std::int32_t> bitrate = bitrateOf(controls.bitrateText());
    // One missing choice discards the other list's value too.
    if (!quality || !bitrate) {
        return std::nullopt;
    }
    return EncoderSettings{*quality, *bitrate};
}

}  // namespace tembrel
