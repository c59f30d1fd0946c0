#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tembrel {

// Whether an info frame (Xing, Info or VBRI) holds a frame count of its own: without one (a
// count of 0, or its flag unset) libmpg123 still gives a length, but one estimated from the
// file size. frame: the frame's first bytes.
bool statesFrameCount(const std::vector<unsigned char>& frame);

// The frames after it that a VBRI frame (version 1) counts, which libmpg123 does not know and
// would decode as a frame of silence; nothing where the frame holds none.
std::optional<int64_t> vbriFrameCount(const std::vector<unsigned char>& frame);

// How the decoded audio ends against the file's data: a cut at a frame boundary leaves no
// partial frame, so only the length the info frame announced shows it.
struct StreamEnd {
    int64_t dataEnd = 0;  // where the data before the trailing tags ends
    int64_t goodEnd = 0;  // where the last frame decoded ends
    // Start of the zero bytes that end the data: no foreign data, but what a preallocated,
    // partly downloaded file holds past what arrived.
    int64_t zerosFrom = 0;
    int64_t samples = 0;     // per channel, decoded
    int64_t announced = -1;  // by the info frame at the first frame; -1: none
    bool reopened = false;   // after damage or a change of format, the announced length is moot

    // The zero bytes after the last frame (negative: none).
    int64_t zeroBytes() const { return dataEnd - std::max(goodEnd, zerosFrom); }
};

// The warning for audio that ends short of the data or of the announced length, if any.
std::optional<std::string> endWarning(const StreamEnd& end);

}  // namespace tembrel
