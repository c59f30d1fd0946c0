/*
 * Narrows a file to its audio by stepping over tags from both ends. The leading ID3v2 tags are
 * walked first, because where they stop is the floor that no trailing tag may cross. TrailerReader
 * then looks at the bytes just before the current end and names the start of the tag closing
 * there, which becomes the next end, until nothing is recognised. Positions are worked out from
 * headers, footers and markers alone, except that the oldest lyrics block has to be searched.
 * Kinds whose contents are read later are noted with their offsets; lyrics blocks only move the
 * end.
 */
#include "codec/tags/tag_spans.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/byte_order.h"

namespace tembrel {

namespace {

constexpr int64_t kId3v2HeaderSize = 10;
constexpr int64_t kId3v1Size = 128;
constexpr int64_t kApeFooterSize = 32;
// Flag bit for a header ahead of the items, which takes another 32 bytes.
constexpr uint32_t kApeHasHeader = 0x80000000U;
// "LYRICS200" or "LYRICSEND" closes a Lyrics3 block; v2 puts six digits of size before it.
constexpr int64_t kLyricsEndSize = 9;
constexpr int64_t kLyricsSizeDigits = 6;
constexpr char kLyricsBegin[] = "LYRICSBEGIN";
// Less the terminating zero that sizeof counts: 12 - 1 = 11.
constexpr int64_t kLyricsBeginSize = sizeof kLyricsBegin - 1;
// A Lyrics3v1 block has no size field; it holds at most this much.
constexpr int64_t kLyrics1Largest = 5100 + kLyricsBeginSize + kLyricsEndSize;

bool validSyncsafe(const unsigned char* p) {
    return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0;
}

// The size of an ID3v2 header or footer's tag, header and footer included, or nothing.
std::optional<int64_t> id3v2Size(const unsigned char* p, const char* magic) {
    // p must hold ten bytes. A 0xFF version byte or a size byte with its top bit set rules the
    // match out, so chance letters in the audio are less likely to pass.
    if (std::memcmp(p, magic, 3) != 0 || p[3] == 0xFF || p[4] == 0xFF || !validSyncsafe(p + 6)) {
        return std::nullopt;
    }
    bool hasFooter = (p[5] & 0x10) != 0;
    // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the tag takes 267 bytes, or 277 with a
    // footer.
    return kId3v2HeaderSize + syncsafe32(p + 6) + (hasFooter ? kId3v2HeaderSize : 0);
}

class TrailerReader {
  public:
    TrailerReader(InputFile& input, int64_t floor) : m_input(input), m_floor(floor) {}

    // The start of the tag that ends at end, or nothing when none does. Those whose contents
    // are read go into found.
    std::optional<int64_t> tagEndingAt(int64_t end, std::vector<TagSpans::Found>& found) {
        if (auto start = id3v1(end)) {
            found.push_back({TagSpans::Kind::Id3v1, *start});
            return start;
        }
        if (auto start = ape(end)) {
            // The footer's offset, not the start, is what TagLib's APE reader is handed later; the
            // start returned still moves the end.
            found.push_back({TagSpans::Kind::Ape, end - kApeFooterSize});
            return start;
        }
        if (auto start = lyrics3(end)) {
            return start;
        }
        auto start = appendedId3v2(end);
        if (start) {
            found.push_back({TagSpans::Kind::Id3v2, *start});
        }
        return start;
    }

  private:
    // Reads the count bytes that stop at end. Crossing the floor or a short read is a failure, so
    // bytes of a leading tag never pass for a trailing one.
    bool readBack(unsigned char* into, int64_t count, int64_t end) {
        if (end - count < m_floor) {
            return false;
        }
        return m_input.readAt(into, static_cast<size_t>(count), end - count) == count;
    }
    std::optional<int64_t> inside(int64_t start) const {
        return start >= m_floor ? std::optional<int64_t>(start) : std::nullopt;
    }

    std::optional<int64_t> id3v1(int64_t end) {
        std::array<unsigned char, 3> magic{};
        if (end - kId3v1Size < m_floor ||
            m_input.readAt(magic.data(), magic.size(), end - kId3v1Size) != 3 ||
            std::memcmp(magic.data(), "TAG", 3) != 0) {
            return std::nullopt;
        }
        return end - kId3v1Size;
    }

    std::optional<int64_t> ape(int64_t end) {
        std::array<unsigned char, kApeFooterSize> footer{};
        if (!readBack(footer.data(), kApeFooterSize, end) ||
            std::memcmp(footer.data(), "APETAGEX", 8) != 0) {
            return std::nullopt;
        }
        // The size counts the items and the footer, not the header.
        int64_t size = littleEndian32(&footer[12]);
        bool hasHeader = (littleEndian32(&footer[20]) & kApeHasHeader) != 0;
        // The footer counts itself, so a smaller size is no real one; a size of 0 without a header
        // would leave the end where it was.
        if (size < kApeFooterSize) {
            return std::nullopt;
        }
        return inside(end - size - (hasHeader ? kApeFooterSize : 0));
    }

    std::optional<int64_t> lyrics3(int64_t end) {
        std::array<unsigned char, kLyricsEndSize + kLyricsSizeDigits> tail{};
        if (!readBack(tail.data(), static_cast<int64_t>(tail.size()), end)) {
            return std::nullopt;
        }
        const unsigned char* marker = &tail[kLyricsSizeDigits];
        if (std::memcmp(marker, "LYRICS200", kLyricsEndSize) == 0) {
            int64_t size = 0;
            for (int i = 0; i < kLyricsSizeDigits; ++i) {
                if (tail[i] < '0' || tail[i] > '9') {
                    return std::nullopt;
                }
                size = size * 10 + (tail[i] - '0');
            }
            // The digits count neither themselves nor the marker: with end 1000 and "000050", the
            // block starts at 1000 - 9 - 6 - 50 = 935, and must open with LYRICSBEGIN there.
            int64_t start = end - kLyricsEndSize - kLyricsSizeDigits - size;
            return startsWithBegin(start) ? inside(start) : std::nullopt;
        }
        if (std::memcmp(marker, "LYRICSEND", kLyricsEndSize) != 0) {
            return std::nullopt;
        }
        // Without a size, the start is searched for in a window of at most 5120 bytes, cut short
        // at the floor; the match furthest from the end wins.
        int64_t span = std::min(kLyrics1Largest, end - m_floor);
        std::vector<unsigned char> block(static_cast<size_t>(span));
        if (!readBack(block.data(), span, end)) {
            return std::nullopt;
        }
        for (int64_t at = 0; at + kLyricsBeginSize <= span; ++at) {
            if (std::memcmp(&block[static_cast<size_t>(at)], kLyricsBegin, kLyricsBeginSize) == 0) {
                return end - span + at;
            }
        }
        return std::nullopt;
    }

    // The floor is tested first, so a size reaching before the file never becomes a read offset.
    bool startsWithBegin(int64_t start) {
        std::array<unsigned char, kLyricsBeginSize> begin{};
        return start >= m_floor &&
               m_input.readAt(begin.data(), begin.size(), start) == kLyricsBeginSize &&
               std::memcmp(begin.data(), kLyricsBegin, kLyricsBeginSize) == 0;
    }

    std::optional<int64_t> appendedId3v2(int64_t end) {
        std::array<unsigned char, kId3v2HeaderSize> footer{};
        if (!readBack(footer.data(), kId3v2HeaderSize, end)) {
            return std::nullopt;
        }
        auto size = id3v2Size(footer.data(), "3DI");
        return size ? inside(end - *size) : std::nullopt;
    }

    InputFile& m_input;
    int64_t m_floor;
};

}  // namespace

TagSpans findTagSpans(InputFile& input) {
    TagSpans spans;
    spans.audioEnd = input.size();
    // Taggers that do not look for an existing tag put a second one straight after the first.
    std::array<unsigned char, kId3v2HeaderSize> header{};
    while (spans.audioStart < input.size() &&
           input.readAt(header.data(), header.size(), spans.audioStart) == kId3v2HeaderSize) {
        auto size = id3v2Size(header.data(), "ID3");
        if (!size) {
            break;
        }
        spans.tags.push_back({TagSpans::Kind::Id3v2, spans.audioStart});
        // Each pass advances by ten bytes or more unless the file ends first; an oversized tag
        // leaves no audio.
        spans.audioStart = std::min(spans.audioStart + *size, input.size());
    }
    TrailerReader trailer(input, spans.audioStart);
    // Each tag found moves the end back; a stack of them is taken apart one by one.
    std::vector<TagSpans::Found> trailing;
    // known is the length of trailing after the last accepted tag, so a tag that does not move the
    // end back is dropped again. In 10000 bytes closed by ID3v1 after a headerless 200-byte APE
    // tag, the end goes to 9872, then 9672.
    for (size_t known = 0; auto start = trailer.tagEndingAt(spans.audioEnd, trailing);
         known = trailing.size()) {
        if (*start >= spans.audioEnd) {
            trailing.resize(known);
            break;
        }
        spans.audioEnd = *start;
    }
    // Order matters: fields are filled only while empty, so within a kind the earlier entry wins.
    spans.tags.insert(spans.tags.end(), trailing.begin(), trailing.end());
    return spans;
}

}  // namespace tembrel
