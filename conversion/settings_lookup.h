#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "conversion/codec_calls.h"
#include "conversion/ports.h"
#include "conversion/settings.h"

namespace tembrel {

// The row value whose entry text equals `text` byte for byte; nullopt when no entry is chosen
// (an empty text) or the text is none of the list's.
std::optional<std::int32_t> qualityNumberOf(std::string_view text);
std::optional<std::int32_t> bitrateOf(std::string_view text);

// Quality first, then bitrate, each read from its list at this moment. A list with nothing
// chosen shows its message and yields nullopt once the user has confirmed it; the bitrate
// list is not read when the quality is missing.
std::optional<EncoderSettings> lookUpSettings(BatchControls& controls, BatchPlatform& platform);

// The same values without a word to the user: nullopt while either list has nothing chosen.
std::optional<EncoderSettings> chosenSettings(BatchControls& controls);

}  // namespace tembrel
