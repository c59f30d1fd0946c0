#pragma once

#include <optional>
#include <string>

namespace tembrel {

// Why a conversion failed, told as one line `codec: <path>: <reason>`.
struct Failure {
    std::string path;
    std::string reason;
};

// Empty when the conversion succeeded.
using Outcome = std::optional<Failure>;

// Reasons for an errno from reading the input and from writing the output.
std::string readReason(int error);
std::string writeReason(int error);

}  // namespace tembrel
