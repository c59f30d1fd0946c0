#pragma once

#include <optional>
#include <string>

namespace tembrel {

// Why a conversion failed, told as one line `codec: <path>: <reason>`.
struct Failure {
    std::string path;
    std::string reason;
    // The output's file system (or the user's quota on it) had no room left.
    bool diskFull() const;
};

// Empty when the conversion succeeded.
using Outcome = std::optional<Failure>;

// A path or other text fit for one line: control characters (a newline in a file name, say)
// are shown escaped, as \n, \r, \t or \xHH; all else, UTF-8 included, stays as it is.
std::string oneLine(const std::string& text);

// Reasons for an errno from reading the input and from writing the output.
std::string readReason(int error);
std::string writeReason(int error);

}  // namespace tembrel
