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

    // A data chunk whose 32-bit size does not tell how much audio the file holds: its writer did
    // not know the length (0xFFFFFFFF, 0, sox's 0x7FFFF000) and wrote past what that size lets
    // libsndfile read, or the true size past 4 GiB wrapped (sox 14.4.2 writes it modulo 2^32).
    struct DataPastItsSize {
        int64_t sizeFieldAt = 0;  // the offset of the data chunk's size field
        uint64_t size = 0;        // the true size: to the end of the file where no chunk follows
        bool wrapped = false;
        // libsndfile's RF64 reader takes the subtype (plain samples): the file is shown to it as
        // RF64 with the true size.
        bool readableAsRf64 = false;
        std::optional<int64_t> frames;  // in the true size, where the subtype tells
    };
    std::optional<DataPastItsSize> pastItsSize;
};

WavLength readWavLength(InputFile& input);

}  // namespace tembrel
