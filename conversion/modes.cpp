/*
 * Finds a mode's row by its enum value, so kModes must keep the enum's order.
 */
#include "conversion/modes.h"

namespace tembrel {

const ModeInfo& modeInfo(ConversionMode mode) {
    return kModes[static_cast<std::size_t>(mode)];
}

}  // namespace tembrel
