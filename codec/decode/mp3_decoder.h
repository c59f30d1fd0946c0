#pragma once

#include "codec/failure.h"
#include "codec/input_file.h"
#include "codec/reporter.h"

namespace tembrel {

// Decodes the MP3 stream of input into a 16-bit PCM WAV written at the start of outputFd
// (RF64 only when the audio outgrows a plain WAV). Damaged stretches are skipped with a
// warning, decoding going on at the next real frames; a part in another sample rate or channel
// count is converted into the first part's, since one WAV holds one format. A file whose
// frames cover less than half of what lies between its tags is not taken for an MP3.
Outcome decodeMp3(InputFile& input, int outputFd, const std::string& outputPath,
                  Reporter& reporter);

}  // namespace tembrel
