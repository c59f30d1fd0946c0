#pragma once

#include <string>

#include "codec/failure.h"
#include "codec/input_file.h"
#include "codec/reporter.h"

namespace tembrel {
namespace pool {
class ThreadPoolClient;
}

struct Mp3EncodeOptions {
    int quality = 2;    // lame_set_quality: 0 best and slowest .. 9 fastest
    int bitrate = 128;  // kbit/s, constant
    // Processor time allowed for reading the WAV header, 0 for no limit (fuzzing has its own).
    unsigned headerMilliseconds = 0;
    // Encoder instances working at once on a long input; the output is the same for any count.
    int threads = 1;
    // The window's pool: a token for each segment, or one for a whole encode that is not cut
    // into segments. Null: nothing waits.
    pool::ThreadPoolClient* pool = nullptr;
};

// Encodes the sound file input (the WAV family: WAV, WAVE_FORMAT_EXTENSIBLE, RF64, W64; and every
// other format libsndfile reads but MP3: AIFF, AIFF-C, FLAC, CAF, Ogg, ...) into an MP3 written
// at the start of outputFd: ID3v2 tags from the file's strings, then a LAME info frame so that
// decoders play it gapless, then the audio. More than two channels are mixed down to stereo;
// rates below MP3's lowest are encoded at 8 kHz. A file holding fewer frames than its header
// promises is encoded as far as it goes, with a warning. A long input is encoded in segments on
// several threads (parallel_encoder.h).
Outcome encodeWav(InputFile& input, int outputFd, const std::string& outputPath,
                  const Mp3EncodeOptions& settings, Reporter& reporter);

}  // namespace tembrel
