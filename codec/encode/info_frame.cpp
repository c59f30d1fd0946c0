/*
 * Builds one silent MP3 frame that carries the Xing and LAME fields. The constructor fixes its
 * bitrate and size from the stream's settings; addAudio() and setEnd() then collect the totals,
 * and bytes() lays out the header and settings before completeInfoFrame() fills in the counts and
 * checksums. Because the size never changes after construction, the final frame can overwrite the
 * placeholder exactly.
 */
#include "codec/encode/info_frame.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "codec/encode/lame_tag.h"

namespace tembrel {

namespace {

// The position in the table is the bitrate index of the frame header. Index 0 means free format,
// which has no fixed frame size, so the search starts at 1.
constexpr std::array<int, 15> kMpeg1Bitrates{0,   32,  40,  48,  56,  64,  80, 96,
                                             112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> kMpeg2Bitrates{0,  8,  16, 24,  32,  40,  48, 56,
                                             64, 80, 96, 112, 128, 144, 160};
// The Xing fields (tag, flags, frames, bytes, table of contents, quality) and LAME's own.
constexpr std::size_t kXingBytes = 4 + 4 + 4 + 4 + 100 + 4;
// Together with the 120 Xing bytes this makes the 156 that completeInfoFrame() demands after the
// side information.
constexpr std::size_t kLameBytes = 36;

bool isMpeg1(int rate) {
    return rate >= 32000;
}

// The frame header and side information, which stay zero in an info frame.
std::size_t sideInfoEnd(const InfoFrame::Stream& stream) {
    if (isMpeg1(stream.rate)) {
        return 4 + (stream.mono ? 17 : 32);
    }
    return 4 + (stream.mono ? 9 : 17);
}

// Bytes of a frame without padding, rounded down: 128 kbit/s at 44100 Hz gives 144000 * 128 /
// 44100 = 417.
std::size_t frameSize(int rate, int bitrate) {
    return static_cast<std::size_t>((isMpeg1(rate) ? 144000 : 72000) * bitrate / rate);
}

const std::array<int, 15>& bitrates(int rate) {
    return isMpeg1(rate) ? kMpeg1Bitrates : kMpeg2Bitrates;
}

void put32(unsigned char* at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// The index repeats across the MPEG versions, whose rates are halves and quarters of each other;
// 44100, 22050 and 11025 take index 0.
int rateIndex(int rate) {
    switch (rate) {
        case 48000:
        case 24000:
        case 12000:
            return 1;
        case 32000:
        case 16000:
        case 8000:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

bool InfoFrame::needed(const Stream& stream) {
    return frameSize(stream.rate, stream.bitrate) < sideInfoEnd(stream) + kXingBytes + kLameBytes;
}

// At 44100 Hz stereo the frame needs 36 + 120 + 36 = 192 bytes: 56 kbit/s gives 182, too few, and
// 64 gives 208, so index 5 is taken. If no bitrate suffices, the size stays 0 and bytes() returns
// an empty vector.
InfoFrame::InfoFrame(const Stream& stream) : m_stream(stream) {
    const auto& rates = bitrates(stream.rate);
    std::size_t needed = sideInfoEnd(stream) + kXingBytes + kLameBytes;
    for (std::size_t i = 1; i < rates.size(); ++i) {
        if (frameSize(stream.rate, rates[i]) >= needed) {
            m_bitrateIndex = static_cast<int>(i);
            m_size = frameSize(stream.rate, rates[i]);
            break;
        }
    }
}

// The checksum carries on from the last call, so pieces may be cut anywhere but must come in
// stream order.
void InfoFrame::addAudio(const unsigned char* data, std::size_t count) {
    m_audioCrc = lameTagCrc(data, count, m_audioCrc);
    m_audioBytes += static_cast<int64_t>(count);
}

void InfoFrame::setEnd(int64_t audioFrames, int encoderDelay, int encoderPadding) {
    m_audioFrames = audioFrames;
    m_delay = encoderDelay;
    m_padding = encoderPadding;
}

std::vector<unsigned char> InfoFrame::bytes() const {
    std::vector<unsigned char> frame(m_size);
    if (m_size == 0) {
        return frame;
    }
    const int rate = m_stream.rate;
    // Version bits: 11 MPEG-1, 10 MPEG-2, 00 MPEG-2.5; Layer III; no CRC.
    int version = isMpeg1(rate) ? 3 : rate >= 16000 ? 2 : 0;
    frame[0] = 0xFF;
    frame[1] = static_cast<unsigned char>(0xE0 | (version << 3) | (1 << 1) | 1);
    // The padding bit stays clear, to agree with the size from frameSize().
    frame[2] = static_cast<unsigned char>((m_bitrateIndex << 4) | (rateIndex(rate) << 2));
    // Mono or joint stereo, and "original", as LAME marks its frames.
    frame[3] = static_cast<unsigned char>((m_stream.mono ? 0xC0 : 0x40) | 0x04);

    const std::size_t tagAt = sideInfoEnd(m_stream);
    unsigned char* xing = &frame[tagAt];
    std::memcpy(xing, "Info", 4);
    put32(xing + 4, 0x0F);  // frames, bytes, table of contents, quality
    put32(xing + 116, static_cast<uint32_t>(std::max(0, m_stream.quality)));

    unsigned char* lame = xing + kXingBytes;
    std::string encoder = std::string("LAME") + get_lame_short_version();
    // The field is exactly nine bytes: a shorter version is filled with spaces, a longer one cut.
    encoder.resize(9, ' ');
    std::memcpy(lame, encoder.data(), 9);
    lame[9] = 0x01;  // tag revision 0, constant bitrate
    // In steps of 100 Hz, rounded: 16000 Hz is stored as 160.
    lame[10] = static_cast<unsigned char>(std::min(255, (m_stream.lowpassHz + 50) / 100));
    // Peak and gains (11..18) stay unset: nothing measured them.
    lame[19] = static_cast<unsigned char>(m_stream.athType & 0x0F);
    // One byte, so 320 kbit/s is stored as 255.
    lame[20] = static_cast<unsigned char>(std::min(255, m_stream.bitrate));

    // The stream's counts and checksums, as for LAME's own info frame.
    StreamTotals totals;
    totals.audioFrames = static_cast<uint32_t>(m_audioFrames);
    totals.audioBytes = static_cast<uint64_t>(m_audioBytes);
    totals.encoderDelay = m_delay;
    totals.padding = m_padding;
    totals.audioCrc = m_audioCrc;
    // Must come last, since the tag's own checksum covers the bytes set above. It finds its
    // identifier and enough room, as the constructor chose the size for that.
    completeInfoFrame(frame, static_cast<int>(tagAt), totals);
    return frame;
}

}  // namespace tembrel
