// MP3 decoding of arbitrary bytes: frame chains, resync, tags, truncation.
#include <unistd.h>

#include "codec/decode/mp3_decoder.h"
#include "codec/fuzz/fuzz_input.h"

// The outcome of the decode is ignored, since failing on broken input is normal here. Both files
// live in memory, so a run leaves nothing on disk.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int in = tembrel::memoryFile("in.mp3", data, size);
    int out = memfd_create("out.wav", MFD_CLOEXEC);
    if (in < 0 || out < 0) {
        return 0;
    }
    tembrel::InputFile input;
    if (!input.adopt(in, "in.mp3")) {
        tembrel::Reporter reporter(false);
        // Reached only when adopt reports no failure.
        tembrel::decodeMp3(input, out, "out.wav", reporter);
    }
    close(out);
    return 0;
}
