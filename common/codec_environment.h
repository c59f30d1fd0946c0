#pragma once

#include <string_view>

namespace tembrel {

// The window hands the codec its share of the threads through the environment, never on the
// command line, so that the codec's command lines stay as a user would type them.
inline constexpr std::string_view kCodecThreadsVariable = "TEMBREL_CODEC_THREADS";

}  // namespace tembrel
