// The length a WAV-family header tells and the file libsndfile is shown, over files past 4 GiB:
// bytes 0-3 give a hole (in units of 2 bytes), the first half of the rest lies before it, the
// second half after it, in a sparse memory file. Only the start and the end of the audio are read.
#include <sndfile.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "codec/byte_order.h"
#include "codec/encode/sndfile_io.h"
#include "codec/encode/wav_length.h"
#include "codec/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    const int64_t hole = int64_t{tembrel::littleEndian32(data)} * 2;
    const size_t before = (size - 4) / 2;
    int fd = tembrel::memoryFile("in.wav", data + 4, before);
    if (fd < 0) {
        return 0;
    }
    const size_t after = size - 4 - before;
    if (pwrite(fd, data + 4 + before, after, static_cast<off_t>(before) + hole) !=
        static_cast<ssize_t>(after)) {
        close(fd);
        return 0;
    }
    tembrel::InputFile input;
    if (input.adopt(fd, "in.wav")) {
        return 0;
    }
    tembrel::SndfileInput shown = tembrel::sndfileInput(input, tembrel::readWavLength(input));
    SF_INFO info{};
    std::unique_ptr<SNDFILE, tembrel::SndfileCloser> wav(
        sf_open_virtual(tembrel::inputVirtualIo(), SFM_READ, &info, &shown));
    // The WAV family only: libsndfile takes the hole for an MP3 too, and would decode gigabytes
    // of zeros to seek in it.
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (!wav || info.channels <= 0 || info.channels > 64 ||
        (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64 &&
         type != SF_FORMAT_W64)) {
        return 0;
    }
    constexpr sf_count_t kFrames = 1024;
    std::vector<float> samples(static_cast<size_t>(kFrames * info.channels));
    sf_readf_float(wav.get(), samples.data(), kFrames);
    if (info.frames > kFrames && sf_seek(wav.get(), info.frames - kFrames, SEEK_SET) >= 0) {
        sf_readf_float(wav.get(), samples.data(), kFrames);
    }
    return 0;
}
