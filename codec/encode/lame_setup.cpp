#include "codec/encode/lame_setup.h"

namespace tembrel {

LameInstance configureLame(const LameSettings& settings) {
    LameInstance instance(lame_init());
    lame_global_flags* lame = instance.get();
    if (lame == nullptr) {
        return instance;
    }
    lame_set_num_channels(lame, settings.channels);
    lame_set_in_samplerate(lame, settings.inRate);
    if (settings.outRate > 0) {
        lame_set_out_samplerate(lame, settings.outRate);
    }
    if (settings.channels == 1) {
        lame_set_mode(lame, MONO);
    }
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, settings.bitrate);
    lame_set_quality(lame, settings.quality);
    // The info frame carries the encoder delay and padding for gapless playback; it is
    // rewritten with the final counts at the end, which a stream (a pipe) cannot have.
    lame_set_bWriteVbrTag(lame, settings.infoFrame ? 1 : 0);
    // Nothing here reads ReplayGain, and its analysis costs a good part of the encoding time.
    lame_set_findReplayGain(lame, 0);
    lame_set_decode_on_the_fly(lame, 0);
    lame_set_write_id3tag_automatic(lame, 0);
    return instance;
}

int encodeInterleaved(lame_global_flags* lame, int channels, const short* pcm, int frames,
                      unsigned char* out, int outSize) {
    // LAME's own interleaved call reads two channels; one channel goes in as both.
    if (channels == 1) {
        return lame_encode_buffer(lame, pcm, pcm, frames, out, outSize);
    }
    return lame_encode_buffer_interleaved(lame, const_cast<short*>(pcm), frames, out, outSize);
}

int encodeInterleaved(lame_global_flags* lame, int channels, const float* pcm, int frames,
                      unsigned char* out, int outSize) {
    if (channels == 1) {
        return lame_encode_buffer_ieee_float(lame, pcm, pcm, frames, out, outSize);
    }
    return lame_encode_buffer_interleaved_ieee_float(lame, pcm, frames, out, outSize);
}

}  // namespace tembrel
