// Tag reading of arbitrary bytes, as an MP3's tags and as a WAV's or an AIFF's, without the
// audio around it, so that many more inputs reach the tag parsers per second.
#include <unistd.h>

#include "codec/fuzz/fuzz_input.h"
#include "codec/tags/tag_spans.h"
#include "codec/tags/tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int in = tembrel::memoryFile("in", data, size);
    if (in < 0) {
        return 0;
    }
    tembrel::InputFile input;
    if (!input.adopt(in, "in")) {
        tembrel::Tags::fromMp3(input, tembrel::findTagSpans(input));
        tembrel::Tags::fromSndfile(nullptr, input);
    }
    return 0;
}
