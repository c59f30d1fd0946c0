/*
 * Finds rows of kModes, by index or by a caller's test.
 */
#include "conversion/modes.h"

namespace tembrel {

const ModeInfo& modeInfo(ConversionMode mode) {
    // Rows must keep the enum's order: WavToMp3 has value 1, hence row 1.
    return kModes[static_cast<std::size_t>(mode)];
}

std::optional<ConversionMode> checkedMode(const std::function<bool(ConversionMode)>& isChecked) {
    for (const ModeInfo& info : kModes) {
        if (isChecked(info.mode)) {
            return info.mode;
        }
    }
    return std::nullopt;
}

}  // namespace tembrel
