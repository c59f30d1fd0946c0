/*
 * Patches the stream's totals into an existing info frame and computes the CRC that both the audio
 * and the tag use. completeInfoFrame() checks the frame first, then writes the counts, seek table,
 * gapless values and audio checksum, and seals them with the tag's CRC. Settings already in the
 * frame are left as they are.
 */
#include "codec/encode/lame_tag.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tembrel {

namespace {

void putBigEndian(unsigned char* at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// Offsets from the "Info" identifier: flags, frames, bytes, the 100-entry seek table, a quality
// indicator, then the LAME extension.
constexpr size_t kFramesAt = 8;
// These offsets hold only for a tag with all four optional Xing fields; leaving one out would move
// those after it.
constexpr size_t kBytesAt = 12;
constexpr size_t kTableAt = 16;
constexpr size_t kLameAt = 120;
// Offsets within the LAME extension.
constexpr size_t kDelayPaddingAt = 21;
constexpr size_t kMusicLengthAt = 28;
constexpr size_t kMusicCrcAt = 32;
constexpr size_t kTagCrcAt = 34;

}  // namespace

// Passing the previous result as crc continues it, so a stream can be summed in pieces. From 0,
// the single byte 0x01 gives table[1] = 0xC0C1.
uint16_t lameTagCrc(const unsigned char* data, size_t size, uint16_t crc) {
    // A byte at a time: the whole stream goes through it.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> entries{};
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t value = static_cast<uint16_t>(i);
            for (int bit = 0; bit < 8; ++bit) {
                // 0xA001 is 0x8005 with its bits reversed, for shifting to the right.
                value = (value & 1) != 0 ? static_cast<uint16_t>((value >> 1) ^ 0xA001)
                                         : static_cast<uint16_t>(value >> 1);
            }
            entries[i] = value;
        }
        return entries;
    }();
    for (size_t i = 0; i < size; ++i) {
        crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    }
    return crc;
}

bool completeInfoFrame(std::vector<unsigned char>& frame, int sideInfoEnd,
                       const StreamTotals& totals) {
    const size_t tag = static_cast<size_t>(sideInfoEnd);
    // The last field, the two-byte CRC, ends 156 bytes after the identifier's start. On failure
    // the frame is unchanged.
    if (frame.size() < tag + kLameAt + kTagCrcAt + 2 ||
        (std::memcmp(&frame[tag], "Info", 4) != 0 && std::memcmp(&frame[tag], "Xing", 4) != 0)) {
        return false;
    }
    unsigned char* info = &frame[tag];
    unsigned char* lame = info + kLameAt;
    // The info frame counts towards the byte total, though not towards the frame count.
    const uint64_t total = frame.size() + totals.audioBytes;
    putBigEndian(info + kFramesAt, totals.audioFrames);
    putBigEndian(info + kBytesAt, static_cast<uint32_t>(total));
    // Constant bitrate: the byte at i percent of the time is i percent into the audio.
    for (int i = 0; i < 100; ++i) {
        // With a 417-byte info frame and 1000000 audio bytes, entry 50 is 500417 * 256 / 1000417 =
        // 128. Without audio the quotient is 256, which the cap brings to 255.
        uint64_t at = frame.size() + totals.audioBytes * static_cast<uint64_t>(i) / 100;
        info[kTableAt + static_cast<size_t>(i)] =
            static_cast<unsigned char>(std::min<uint64_t>(255, at * 256 / total));
    }
    const int delay = std::clamp(totals.encoderDelay, 0, 4095);
    const int padding = std::clamp(totals.padding, 0, 4095);
    // Two 12-bit values share three bytes: delay 1105 (0x451) and padding 1000 (0x3E8) become 45
    // 13 E8.
    lame[kDelayPaddingAt] = static_cast<unsigned char>(delay >> 4);
    lame[kDelayPaddingAt + 1] = static_cast<unsigned char>(((delay & 15) << 4) | (padding >> 8));
    lame[kDelayPaddingAt + 2] = static_cast<unsigned char>(padding);
    putBigEndian(lame + kMusicLengthAt, static_cast<uint32_t>(total));
    lame[kMusicCrcAt] = static_cast<unsigned char>(totals.audioCrc >> 8);
    lame[kMusicCrcAt + 1] = static_cast<unsigned char>(totals.audioCrc);
    // Covers the frame from its header up to this field, so any later change to those bytes would
    // make it wrong.
    uint16_t crc = lameTagCrc(frame.data(), tag + kLameAt + kTagCrcAt);
    lame[kTagCrcAt] = static_cast<unsigned char>(crc >> 8);
    lame[kTagCrcAt + 1] = static_cast<unsigned char>(crc);
    return true;
}

}  // namespace tembrel
