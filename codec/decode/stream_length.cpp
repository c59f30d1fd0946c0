/*
 * Reads the frame count out of the raw bytes of an MP3 info frame, and words the warning for audio
 * that ends early. The two frame readers check the buffer's size before each access, so a short
 * buffer counts as no tag. The warning works from the finished StreamEnd alone; nothing here keeps
 * state.
 */
#include "codec/decode/stream_length.h"

#include <cstring>

#include "codec/byte_order.h"

namespace tembrel {

bool statesFrameCount(const std::vector<unsigned char>& frame) {
    if (frame.size() < 4) {
        return false;
    }
    bool mpeg1 = (frame[1] & 0x18) == 0x18;
    bool mono = (frame[3] & 0xC0) == 0xC0;
    // The protection bit is inverted: 0 means that a CRC follows the header.
    bool crc = (frame[1] & 0x01) == 0;
    // The Xing tag follows the side information, whose size depends on version and channels;
    // behind a CRC it stands where it would without one (as LAME writes it) or 2 bytes later.
    size_t sideInfoEnd = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    // For MPEG-1 stereo the tag is sought at 4 + 32 = 36, with a CRC also at 38.
    for (size_t xing : {sideInfoEnd, sideInfoEnd + (crc ? 2 : 0)}) {
        if (frame.size() >= xing + 12 && (std::memcmp(&frame[xing], "Xing", 4) == 0 ||
                                          std::memcmp(&frame[xing], "Info", 4) == 0)) {
            // Bit 0 of the flags says that the count field is present; unset, the next four bytes
            // mean something else.
            return (bigEndian32(&frame[xing + 4]) & 1) != 0 && bigEndian32(&frame[xing + 8]) > 0;
        }
    }
    constexpr size_t kVbri = 4 + 32;
    if (frame.size() >= kVbri + 18 && std::memcmp(&frame[kVbri], "VBRI", 4) == 0) {
        return bigEndian32(&frame[kVbri + 14]) > 0;
    }
    return false;
}

std::optional<int64_t> vbriFrameCount(const std::vector<unsigned char>& frame) {
    // Always 32 bytes after the header, whatever the version and channels.
    constexpr size_t kVbri = 4 + 32;
    if (frame.size() < kVbri + 18 || std::memcmp(&frame[kVbri], "VBRI", 4) != 0 ||
        frame[kVbri + 4] != 0 || frame[kVbri + 5] != 1) {
        return std::nullopt;
    }
    // A count of 0 is returned as 0, not as nothing.
    return bigEndian32(&frame[kVbri + 14]);
}

std::optional<std::string> endWarning(const StreamEnd& end) {
    static const std::string kNotDownloaded = " (file cut short or not completely downloaded)";
    // With no announced length the -1 never exceeds samples, so this stays false.
    const bool cutShort = !end.reopened && end.announced > end.samples;
    // Zeros come first, since they too leave goodEnd below dataEnd and would otherwise be reported
    // as undecoded bytes.
    if (int64_t zeros = end.zeroBytes(); zeros > 0) {
        std::string count = std::to_string(zeros) + " zero bytes";
        // With goodEnd 900, zerosFrom 950 and dataEnd 1000, 50 undecoded bytes precede 50 zeros.
        if (end.goodEnd < end.zerosFrom) {
            return "the audio ends early, in an incomplete frame followed by " + count +
                   kNotDownloaded;
        }
        if (cutShort) {
            return "the audio ends early, after " + std::to_string(end.samples) + " of the " +
                   std::to_string(end.announced) +
                   " samples its info frame announces, followed by " + count + kNotDownloaded;
        }
        return count + " follow the audio";
    }
    if (end.goodEnd < end.dataEnd) {
        return "the last " + std::to_string(end.dataEnd - end.goodEnd) +
               " bytes hold no complete frame and were not decoded (file cut short or damaged)";
    }
    if (cutShort) {
        return "the stream ends after " + std::to_string(end.samples) + " of the " +
               std::to_string(end.announced) + " samples its info frame announces (file cut short)";
    }
    return std::nullopt;
}

}  // namespace tembrel
