#include "codec/encode/wav_length.h"

#include <array>
#include <cctype>
#include <cstring>

#include "codec/byte_order.h"

namespace tembrel {

namespace {

// Sizes that writers to a pipe put where the length belongs: 0, 0xFFFFFFFF, and the
// "unspecified" size of sox.
constexpr uint32_t kSoxUnspecified = 0x7FFFF000u;
// What a 32-bit size wraps at.
constexpr int64_t kWrap = int64_t{1} << 32;
// In RF64 files 0xFFFFFFFF can also mean that the size is in the ds64 chunk, so riff() tests for
// that case before it asks here.
bool isStreamedSize(uint32_t size) {
    return size == 0 || size == 0xFFFFFFFFu || size == kSoxUnspecified;
}

constexpr uint16_t kPcm = 0x0001;
constexpr uint16_t kMsAdpcm = 0x0002;
constexpr uint16_t kFloat = 0x0003;
constexpr uint16_t kALaw = 0x0006;
constexpr uint16_t kMuLaw = 0x0007;
constexpr uint16_t kImaAdpcm = 0x0011;
constexpr uint16_t kGsm610 = 0x0031;
constexpr uint16_t kExtensible = 0xFFFE;

// Bounds the walk through a header made of many tiny chunks.
constexpr int kMostChunks = 4096;

// Frames per block and bytes per block of a fmt chunk's content; empty for other subtypes.
struct Blocks {
    int64_t frames = 0;
    // Not 0 in what blocksOf returns; both walks divide by it.
    int64_t bytes = 0;
};
std::optional<Blocks> blocksOf(const unsigned char* fmt, size_t size) {
    if (size < 16) {
        return std::nullopt;
    }
    uint16_t tag = littleEndian16(fmt);
    uint16_t blockAlign = littleEndian16(fmt + 12);
    if (tag == kExtensible && size >= 40) {
        tag = littleEndian16(fmt + 24);  // the sub-format GUID begins with the plain format tag
    }
    if (blockAlign == 0) {
        return std::nullopt;
    }
    switch (tag) {
        case kPcm:
        case kFloat:
        case kALaw:
        case kMuLaw:
            return Blocks{1, blockAlign};
        case kMsAdpcm:
        case kImaAdpcm:
        case kGsm610:
            // The samples per block follow the size of the extra bytes.
            if (size >= 20 && littleEndian16(fmt + 16) >= 2 && littleEndian16(fmt + 18) > 0) {
                return Blocks{littleEndian16(fmt + 18), blockAlign};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

class Reader {
  public:
    explicit Reader(InputFile& input) : m_input(input) {}

    WavLength read() {
        unsigned char head[40];
        if (m_input.readAt(head, sizeof head, 0) < 12) {
            return {};
        }
        if (std::memcmp(head + 8, "WAVE", 4) == 0) {
            if (std::memcmp(head, "RIFF", 4) == 0) {
                return riff(littleEndian32(head + 4), false);
            }
            if (std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0) {
                return riff(littleEndian32(head + 4), true);
            }
        }
        if (std::memcmp(head, "riff", 4) == 0 && std::memcmp(head + 24, "wave", 4) == 0) {
            return wave64();
        }
        return {};
    }

  private:
    // Chunks of a 4-byte id and a 4-byte size, padded to even sizes, from offset 12.
    WavLength riff(uint32_t riffSize, bool rf64) {
        WavLength length;
        std::optional<Blocks> blocks;
        std::optional<uint64_t> ds64DataSize;
        int64_t offset = 12;
        for (int i = 0; i < kMostChunks && offset + 8 <= m_input.size(); ++i) {
            unsigned char chunk[8];
            if (m_input.readAt(chunk, sizeof chunk, offset) != 8) {
                break;
            }
            uint32_t size = littleEndian32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                blocks = fmtAt(offset + 8, size);
            } else if (rf64 && std::memcmp(chunk, "ds64", 4) == 0 && size >= 16) {
                unsigned char sizes[16];
                if (m_input.readAt(sizes, sizeof sizes, offset + 8) == 16) {
                    ds64DataSize = littleEndian64(sizes + 8);
                }
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                uint64_t dataSize = size;
                if (rf64 && size == 0xFFFFFFFFu && ds64DataSize) {
                    dataSize = *ds64DataSize;
                } else if (!rf64) {
                    return plainData(length, blocks, riffSize, offset, size);
                } else if (isStreamedSize(size)) {
                    return length;
                }
                if (blocks) {
                    length.promisedFrames = framesIn(*blocks, dataSize);
                }
                return length;
            }
            offset += 8 + static_cast<int64_t>(size) + (size & 1);
        }
        return length;
    }

    // The data chunk of a plain RIFF at offset, its size field holding size.
    WavLength plainData(WavLength& length, const std::optional<Blocks>& blocks, uint32_t riffSize,
                        int64_t offset, uint32_t size) {
        const int64_t dataStart = offset + 8;
        const int64_t held = m_input.size() - dataStart;
        const bool streamed = isStreamedSize(size);
        if (size == 0) {
            if (held <= 0 || (riffSize != 0 && riffSize != 0xFFFFFFFFu)) {
                return length;  // no audio at all
            }
            length.streamedZeroSizes.push_back(offset + 4);
            if (riffSize == 0) {
                length.streamedZeroSizes.push_back(4);
            }
        }
        if (!streamed && blocks) {
            length.promisedFrames = framesIn(*blocks, size);
        }
        // Up to where libsndfile reads: 0 is shown to it as 0xFFFFFFFF.
        const int64_t readable = size == 0 ? 0xFFFFFFFFu : size;
        const bool wrapped = !streamed && held - size >= kWrap;
        if ((!streamed && !wrapped) || held <= readable ||
            chunksToTheEnd(dataStart + size + (size & 1))) {
            return length;
        }
        // The true size is the stated one plus whole 4 GiB, up to a chunk that follows, or
        // all the file holds where none does.
        uint64_t trueSize = static_cast<uint64_t>(held);
        if (wrapped) {
            const int64_t candidate = size + (held - size) / kWrap * kWrap;
            if (chunksToTheEnd(dataStart + candidate + (candidate & 1))) {
                trueSize = static_cast<uint64_t>(candidate);
            }
        }
        WavLength::DataPastItsSize past;
        past.sizeFieldAt = offset + 4;
        past.size = trueSize;
        past.wrapped = wrapped;
        past.readableAsRf64 = blocks && blocks->frames == 1;
        if (blocks) {
            past.frames = framesIn(*blocks, trueSize);
        }
        length.pastItsSize = past;
        return length;
    }

    static int64_t framesIn(const Blocks& blocks, uint64_t bytes) {
        return static_cast<int64_t>(bytes / static_cast<uint64_t>(blocks.bytes)) * blocks.frames;
    }

    // Whether chunks start at offset and run to the end of the file: ids of letters, digits and
    // spaces, sizes within the file, a few of them. Audio data seldom looks like that for more
    // than one chunk; zeros never do.
    bool chunksToTheEnd(int64_t offset) {
        constexpr int kMostTrailingChunks = 64;
        for (int i = 0; i < kMostTrailingChunks; ++i) {
            if (offset >= m_input.size()) {
                return i > 0 && offset <= m_input.size() + 1;
            }
            unsigned char chunk[8];
            if (m_input.readAt(chunk, sizeof chunk, offset) != 8) {
                return false;
            }
            for (int k = 0; k < 4; ++k) {
                if (!std::isalnum(chunk[k]) && chunk[k] != ' ') {
                    return false;
                }
            }
            const int64_t size = littleEndian32(chunk + 4);
            offset += 8 + size + (size & 1);
            if (offset > m_input.size() + 1) {
                return false;
            }
        }
        return false;
    }

    // Chunks of a 16-byte GUID and an 8-byte size that counts those 24 bytes, padded to
    // multiples of 8, from offset 40.
    WavLength wave64() {
        WavLength length;
        std::optional<Blocks> blocks;
        int64_t offset = 40;
        for (int i = 0; i < kMostChunks && offset + 24 <= m_input.size(); ++i) {
            unsigned char chunk[24];
            if (m_input.readAt(chunk, sizeof chunk, offset) != 24) {
                break;
            }
            uint64_t size = littleEndian64(chunk + 16);
            if (size < 24 || size > static_cast<uint64_t>(INT64_MAX / 2)) {
                break;
            }
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                blocks = fmtAt(offset + 24, size - 24);
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (blocks) {
                    length.promisedFrames = framesIn(*blocks, size - 24);
                }
                return length;
            }
            offset += static_cast<int64_t>((size + 7) & ~uint64_t{7});
        }
        return length;
    }

    // Reads at most 40 bytes, as far as blocksOf looks, and passes on the length really read so
    // that it doesn't take the zero fill for content. A chunk cut off by the end of the file gives
    // nothing.
    std::optional<Blocks> fmtAt(int64_t offset, uint64_t size) {
        std::array<unsigned char, 40> fmt{};
        size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, fmt.size()));
        if (m_input.readAt(fmt.data(), wanted, offset) != static_cast<ssize_t>(wanted)) {
            return std::nullopt;
        }
        return blocksOf(fmt.data(), wanted);
    }

    InputFile& m_input;
};

}  // namespace

WavLength readWavLength(InputFile& input) {
    return Reader(input).read();
}

}  // namespace tembrel
