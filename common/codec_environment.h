#pragma once

#include <string_view>

namespace tembrel {

// The window hands the codec its share of the threads through the environment, never on the
// command line, so that the codec's command lines stay as a user would type them.
inline constexpr std::string_view kCodecThreadsVariable = "TEMBREL_CODEC_THREADS";

// The window's pool of threads (thread_pool_protocol.h): where it listens (a socket's path, on
// Windows a pipe's name), and the number under which the window knows this codec. A codec with
// neither takes its threads as above and never waits for a pool.
inline constexpr std::string_view kThreadPoolVariable = "TEMBREL_THREAD_POOL";
inline constexpr std::string_view kThreadPoolClientVariable = "TEMBREL_THREAD_POOL_CLIENT";

}  // namespace tembrel
