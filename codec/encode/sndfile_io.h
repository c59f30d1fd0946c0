#pragma once

#include <sndfile.h>

#include <cstdint>
#include <vector>

#include "codec/encode/wav_length.h"
#include "codec/input_file.h"

namespace tembrel {

// The input as libsndfile sees it: the file, with some 32-bit size fields read as 0xFFFFFFFF
// ("up to the end of the file"), where a writer to a pipe left 0 that libsndfile would take for
// no audio at all; and a WAV whose data runs past what its 32-bit size lets libsndfile read shown
// as RF64, its first 12 bytes replaced by an RF64 header and a ds64 chunk with the true size.
struct SndfileInput {
    InputFile* file = nullptr;
    std::vector<int64_t> sizesUpToTheEnd;
    std::vector<unsigned char> head;  // shown in place of the file's first `replaced` bytes
    int64_t replaced = 0;
    int64_t at = 0;  // libsndfile's position in what it is shown
};
SndfileInput sndfileInput(InputFile& file, const WavLength& length);

// libsndfile's virtual I/O over our own files, so that read and write errors keep their errno.
// The user data is a SndfileInput* and an OutputSink* respectively.
SF_VIRTUAL_IO* inputVirtualIo();
SF_VIRTUAL_IO* outputVirtualIo();

// For std::unique_ptr<SNDFILE, SndfileCloser>.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace tembrel
