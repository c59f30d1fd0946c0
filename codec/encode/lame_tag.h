#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tembrel {

// CRC-16 as the LAME tag uses it (polynomial 0x8005, reflected, starting from crc).
uint16_t lameTagCrc(const unsigned char* data, size_t size, uint16_t crc = 0);

// What the info frame at the head of a CBR stream tells a decoder about the stream after it.
struct StreamTotals {
    uint32_t audioFrames = 0;  // the frames after the info frame
    uint64_t audioBytes = 0;   // their bytes
    int encoderDelay = 0;      // samples before the first input sample
    int padding = 0;           // samples after the last one
    uint16_t audioCrc = 0;     // lameTagCrc of the audio bytes
};

// Fills the counts of an info frame that libmp3lame made for the same settings (frames, bytes,
// seek table, delay and padding, music length and CRC) and its own CRC. False when the frame
// holds no LAME tag where one belongs.
bool completeInfoFrame(std::vector<unsigned char>& frame, int sideInfoEnd,
                       const StreamTotals& totals);

}  // namespace tembrel
