#pragma once

#include <sndfile.h>

#include <cstdint>
#include <vector>

#include "codec/input_file.h"

namespace tembrel {

// The input as libsndfile sees it: the file, with some 32-bit size fields read as 0xFFFFFFFF
// ("up to the end of the file"), where a writer to a pipe left 0 that libsndfile would take for
// no audio at all.
struct SndfileInput {
    InputFile* file = nullptr;
    std::vector<int64_t> sizesUpToTheEnd;
};

// libsndfile's virtual I/O over our own files, so that read and write errors keep their errno.
// The user data is a SndfileInput* and an OutputSink* respectively.
SF_VIRTUAL_IO* inputVirtualIo();
SF_VIRTUAL_IO* outputVirtualIo();

// For std::unique_ptr<SNDFILE, SndfileCloser>.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace tembrel
