#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tembrel {

// One Layer III frame of a stream that one encoder wrote, as far as joining streams needs it:
// where it lies, where its main data area begins, and how much of the bit reservoir its own main
// data reaches back into.
struct Mp3Frame {
    size_t offset = 0;       // of the header, in the stream
    int size = 0;            // header to the next header
    int sideInfoEnd = 0;     // header, CRC and side information, from offset
    int mainDataBegin = 0;   // bytes of earlier main data areas where its main data starts
    int mainDataBytes = 0;   // its main data (scale factors and Huffman codes), whole bytes
    int64_t dataAreaAt = 0;  // where its main data area starts in the stream's main data alone

    int dataAreaSize() const { return size - sideInfoEnd; }
    // Where its main data starts and ends, in the stream's main data alone.
    int64_t dataStart() const { return dataAreaAt - mainDataBegin; }
    int64_t dataEnd() const { return dataStart() + mainDataBytes; }
};

// The frames of an MPEG-1, 2 or 2.5 Layer III stream, from its first byte on, as long as they
// follow one another; the scan stops at the first byte that starts no frame.
std::vector<Mp3Frame> parseMp3Frames(const unsigned char* data, size_t size);

// Rewrites the main_data_begin of the frame whose header is at `frame`, which must have parsed.
// False, and nothing written, where the value does not fit its field or the frame carries a
// CRC, which covers that field.
bool setMainDataBegin(unsigned char* frame, int mainDataBegin);

}  // namespace tembrel
