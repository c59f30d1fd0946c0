#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "codec/input_file.h"

namespace tembrel {

// What the header of a WAV-family file (RIFF, RF64, BW64, Sony Wave64) says about the length of
// its audio. libsndfile reads as far as the file goes and reports that length, so a cut file
// only shows in the header's own sizes.
struct WavLength {
    // The frames in the whole blocks that the data chunk's size promises; empty when the file is
    // not of the family, when its writer could not know the length (it wrote to a pipe), or for
    // a subtype whose frames per block the header does not tell.
    std::optional<int64_t> promisedFrames;
    // Offsets of the size fields that a writer to a pipe left at 0. libsndfile takes a data size
    // of 0 for no audio, and 0xFFFFFFFF (what other such writers leave) for "up to the end".
    std::vector<int64_t> streamedZeroSizes;
};

WavLength readWavLength(InputFile& input);

}  // namespace tembrel
