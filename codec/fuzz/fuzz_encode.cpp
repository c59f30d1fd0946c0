// WAV reading and MP3 encoding of arbitrary bytes; the first byte picks quality and bitrate.
#include <unistd.h>

#include "codec/encode/wav_encoder.h"
#include "codec/fuzz/fuzz_input.h"

// An empty input has no byte to take the settings from and is skipped; the bytes after the first
// become the sound file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static constexpr int kBitrates[] = {8, 32, 64, 128, 192, 256, 320, 100};
    // A first byte of 0x57 (87) gives quality 87 % 10 = 7 and, from its high half 5, 192 kbit/s.
    // The thread count keeps its default of 1.
    tembrel::Mp3EncodeOptions settings{data[0] % 10, kBitrates[(data[0] >> 4) % 8], 0};
    int in = tembrel::memoryFile("in.wav", data + 1, size - 1);
    int out = memfd_create("out.mp3", MFD_CLOEXEC);
    if (in < 0 || out < 0) {
        return 0;
    }
    tembrel::InputFile input;
    if (!input.adopt(in, "in.wav")) {
        tembrel::Reporter reporter(false);
        tembrel::encodeWav(input, out, "out.mp3", settings, reporter);
    }
    close(out);
    return 0;
}
