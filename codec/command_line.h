#pragma once

#include <optional>
#include <string>

namespace tembrel {

struct Command {
    enum class Kind { Decode, Encode, Help };
    Kind kind = Kind::Decode;
    int quality = 0;  // 0 best and slowest .. 9 fastest; encode only
    int bitrate = 0;  // kbit/s; encode only
    int threads = 0;  // --threads N; 0 when not given
    std::string input;
    std::string output;
};

// Exactly `--decode IN OUT`, `-q Q -b B IN OUT` or `--help`, the first two optionally after
// `--threads N` (or `-t N`); the paths are positional, so one that begins with '-' is still a
// path. Empty for anything else.
std::optional<Command> parseCommandLine(int argc, const char* const* argv);

const char* usageText();

}  // namespace tembrel
