/*
 * Walks a stream header by header, computing each frame's length to find the next, and decodes
 * just enough side information to place its main data in the bit reservoir. Positions in that
 * reservoir count main data areas alone, so a frame's data can be followed back across earlier
 * headers. The rewrite at the end changes the bytes but no parsed Mp3Frame, whose mainDataBegin
 * the caller has to update as well.
 */
#include "codec/encode/mp3_frames.h"

namespace tembrel {

namespace {

// Reads the side information bit by bit, most significant first.
class BitReader {
  public:
    explicit BitReader(const unsigned char* data) : m_data(data) {}
    // Checks no bounds: the caller must know that the whole side information lies in the buffer.
    unsigned read(int bits) {
        unsigned value = 0;
        for (int i = 0; i < bits; ++i, ++m_bit) {
            value = (value << 1) | ((m_data[m_bit / 8] >> (7 - m_bit % 8)) & 1u);
        }
        return value;
    }
    void skip(int bits) { m_bit += static_cast<size_t>(bits); }

  private:
    const unsigned char* m_data;
    size_t m_bit = 0;
};

struct Header {
    bool mpeg1 = false;
    bool mono = false;
    bool crc = false;
    int size = 0;
};

bool readHeader(const unsigned char* h, Header& header) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) {
        return false;
    }
    int version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = (h[1] >> 1) & 3;    // 1: Layer III
    int bitrateIndex = h[2] >> 4;
    int rateIndex = (h[2] >> 2) & 3;
    // Bitrate index 0 (free format) names no bitrate, so the frame's length could not be computed
    // from the header.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return false;
    }
    static constexpr int kBitrates[2][15] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static constexpr int kRates[3] = {44100, 48000, 32000};
    header.mpeg1 = version == 3;
    int rate = kRates[rateIndex] >> (header.mpeg1 ? 0 : version == 2 ? 1 : 2);
    int bitrate = kBitrates[header.mpeg1 ? 1 : 0][bitrateIndex] * 1000;
    // The division rounds down before the padding byte is added: MPEG-1 at 128 kbit/s and 44100 Hz
    // gives 417 bytes, or 418 padded.
    header.size = (header.mpeg1 ? 144 : 72) * bitrate / rate + ((h[2] >> 1) & 1);
    header.mono = (h[3] >> 6) == 3;
    header.crc = (h[1] & 1) == 0;
    return true;
}

}  // namespace

std::vector<Mp3Frame> parseMp3Frames(const unsigned char* data, size_t size) {
    std::vector<Mp3Frame> frames;
    size_t at = 0;
    int64_t dataArea = 0;
    while (at + 4 <= size) {
        Header header;
        if (!readHeader(data + at, header)) {
            break;
        }
        int channels = header.mono ? 1 : 2;
        int sideInfo = header.mpeg1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
        Mp3Frame frame;
        frame.offset = at;
        frame.size = header.size;
        frame.sideInfoEnd = 4 + (header.crc ? 2 : 0) + sideInfo;
        // A frame cut off at the end of the data is left out, so a caller may parse again once
        // more bytes are appended.
        if (frame.sideInfoEnd > frame.size || at + static_cast<size_t>(frame.size) > size) {
            break;
        }
        BitReader side(data + at + frame.sideInfoEnd - sideInfo);
        int granules = header.mpeg1 ? 2 : 1;
        frame.mainDataBegin = static_cast<int>(side.read(header.mpeg1 ? 9 : 8));
        // Private bits, then for MPEG-1 four scfsi bits per channel.
        side.skip(header.mpeg1 ? (header.mono ? 5 : 3) + 4 * channels : channels);
        long bits = 0;
        for (int granule = 0; granule < granules; ++granule) {
            for (int channel = 0; channel < channels; ++channel) {
                bits += side.read(12);
                // big_values, global_gain, scalefac_compress, the window fields and the flags
                side.skip(header.mpeg1 ? 47 : 51);
            }
        }
        // Rounded up once per frame, since granules and channels follow one another without byte
        // alignment.
        frame.mainDataBytes = static_cast<int>((bits + 7) / 8);
        frame.dataAreaAt = dataArea;
        dataArea += frame.dataAreaSize();
        frames.push_back(frame);
        at += static_cast<size_t>(frame.size);
    }
    return frames;
}

bool setMainDataBegin(unsigned char* frame, int mainDataBegin) {
    const bool mpeg1 = ((frame[1] >> 3) & 3) == 3;
    const bool crc = (frame[1] & 1) == 0;
    if (crc || mainDataBegin < 0 || mainDataBegin >= (mpeg1 ? 512 : 256)) {
        return false;
    }
    unsigned char* side = frame + 4;
    if (mpeg1) {
        side[0] = static_cast<unsigned char>(mainDataBegin >> 1);
        // The field's ninth bit shares this byte with other fields, which are kept: 301 stores 150
        // above and sets the top bit here.
        side[1] = static_cast<unsigned char>((side[1] & 0x7F) | ((mainDataBegin & 1) << 7));
    } else {
        side[0] = static_cast<unsigned char>(mainDataBegin);
    }
    return true;
}

}  // namespace tembrel
