#pragma once

#include <lame/lame.h>

#include <memory>

namespace tembrel {

struct LameCloser {
    void operator()(lame_global_flags* lame) const { lame_close(lame); }
};
using LameInstance = std::unique_ptr<lame_global_flags, LameCloser>;

// What one libmp3lame instance of the codec is set up with: constant bitrate, and nothing of
// what the codec does not use (ReplayGain analysis, decoding on the fly, ID3 tags written by
// LAME itself).
struct LameSettings {
    int channels = 2;  // of the audio given to LAME: 1 or 2
    int inRate = 44100;
    int outRate = 0;    // 0: LAME chooses
    int bitrate = 128;  // kbit/s
    int quality = 2;    // 0 best and slowest .. 9 fastest
    bool infoFrame = true;
};

// A new instance set up with these settings, before lame_init_params (which comes after any
// tags); empty when libmp3lame cannot make one.
LameInstance configureLame(const LameSettings& settings);

// One call of libmp3lame on interleaved samples of 1 or 2 channels: 16-bit integers, which it
// takes as they are (as the lame tool gives them), or floats in [-1, 1]. Its result: the MP3
// bytes written to out, or an error.
int encodeInterleaved(lame_global_flags* lame, int channels, const short* pcm, int frames,
                      unsigned char* out, int outSize);
int encodeInterleaved(lame_global_flags* lame, int channels, const float* pcm, int frames,
                      unsigned char* out, int outSize);

}  // namespace tembrel
