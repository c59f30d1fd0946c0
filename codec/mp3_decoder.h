#pragma once

#include "codec/failure.h"
#include "codec/input_file.h"
#include "codec/reporter.h"

namespace tembrel {

// Decodes the MP3 stream of input into a 16-bit PCM WAV written at the start of outputFd
// (RF64 only when the audio outgrows a plain WAV). Damaged stretches are skipped with a
// warning, decoding going on at the next real frames; a change of sample rate or channels in
// mid-stream fails, since one WAV cannot hold both.
Outcome decodeMp3(InputFile& input, int outputFd, const std::string& outputPath,
                  Reporter& reporter);

}  // namespace tembrel
