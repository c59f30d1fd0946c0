#pragma once

#include <sndfile.h>

namespace tembrel {

// libsndfile's virtual I/O over our own files, so that read and write errors keep their errno.
// The user data is an InputFile* and an OutputSink* respectively.
SF_VIRTUAL_IO* inputVirtualIo();
SF_VIRTUAL_IO* outputVirtualIo();

// For std::unique_ptr<SNDFILE, SndfileCloser>.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace tembrel
