#include "codec/decode/frame_chain.h"

#include <mpg123.h>

#include <algorithm>
#include <vector>

namespace tembrel {

namespace {
constexpr size_t kFeedSize = 4 * 1024;
}

StreamFormat formatOf(mpg123_handle* handle) {
    StreamFormat format;
    mpg123_frameinfo2 info{};
    if (mpg123_info2(handle, &info) == MPG123_OK) {
        format.rate = info.rate;
        format.channels = info.mode == MPG123_M_MONO ? 1 : 2;
        format.version = info.version;
        format.layer = info.layer;
    }
    return format;
}

void FrameChainFinder::HandleDeleter::operator()(mpg123_handle* handle) const {
    mpg123_delete(handle);
}

FrameChainFinder::FrameChainFinder() : m_handle(mpg123_new(nullptr, nullptr)), m_feed(kFeedSize) {
    if (m_handle) {
        // The info frame counts as the stream's first frame: where decoding starts, libmpg123
        // must meet it first to take the stream's length and gapless trims from it. The tags
        // are read apart: libmpg123's own ID3v2 parser takes time in the square of the frames
        // of one kind (100,000 TXXX frames: 18 s).
        mpg123_param(m_handle.get(), MPG123_ADD_FLAGS,
                     MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_SKIP_ID3V2, 0);
        // The chain test below rejects what a lone false header starts, so the scan itself
        // may go as far as it needs.
        mpg123_param(m_handle.get(), MPG123_RESYNC_LIMIT, -1, 0);
    }
}

std::optional<FrameChain> FrameChainFinder::find(InputFile& input, int64_t from) {
    if (!m_handle) {
        return std::nullopt;
    }
    int64_t start = from;
    while (start < input.size()) {
        Probing probe;
        probe.start = start;
        probe.fed = start;
        probe.resumeAt = start + 1;
        switch (probeAt(input, probe)) {
            case Probe::Found:
                return probe.chain;
            case Probe::End:
                return std::nullopt;
            case Probe::Broken:
                start = std::max(probe.resumeAt, start + 1);
                break;
        }
    }
    return std::nullopt;
}

FrameChainFinder::Probe FrameChainFinder::probeAt(InputFile& input, Probing& probe) {
    if (mpg123_open_feed(m_handle.get()) != MPG123_OK) {
        return Probe::End;
    }
    // Every way out closes the feed, so the next probe starts on a fresh stream.
    struct FeedCloser {
        mpg123_handle* handle;
        ~FeedCloser() { mpg123_close(handle); }
    } closer{m_handle.get()};
    for (;;) {
        int rc = mpg123_framebyframe_next(m_handle.get());
        std::optional<Probe> result;
        if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
            result = takeFrame(probe);
        } else if (rc == MPG123_NEED_MORE) {
            result = feedMore(input, probe);
        } else {
            // An error without a frame found: move on past what was fed.
            probe.resumeAt = probe.count > 0 ? probe.chain.offset + 1 : probe.start + 1;
            result = Probe::Broken;
        }
        if (result) {
            return *result;
        }
    }
}

std::optional<FrameChainFinder::Probe> FrameChainFinder::takeFrame(Probing& probe) {
    mpg123_frameinfo2 info{};
    mpg123_info2(m_handle.get(), &info);
    int64_t offset = probe.start + mpg123_framepos(m_handle.get());
    StreamFormat format = formatOf(m_handle.get());
    if (probe.count > 0 && (offset != probe.expected || !(format == probe.chain.format))) {
        probe.resumeAt = probe.chain.offset + 1;
        return Probe::Broken;
    }
    if (probe.count == 0) {
        probe.chain.offset = offset;
        probe.chain.format = format;
        probe.chain.firstFrameSize = info.framesize;
    }
    probe.expected = offset + info.framesize;
    if (++probe.count >= kChainLength) {
        return Probe::Found;
    }
    return std::nullopt;
}

std::optional<FrameChainFinder::Probe> FrameChainFinder::feedMore(InputFile& input,
                                                                  Probing& probe) {
    ssize_t n =
        probe.fed < input.size() ? input.readAt(m_feed.data(), m_feed.size(), probe.fed) : 0;
    if (n > 0) {
        probe.fed += n;
        mpg123_feed(m_handle.get(), m_feed.data(), static_cast<size_t>(n));
        return std::nullopt;
    }
    // A short stream whose frames run exactly to its end, or to the tags there, counts as a
    // chain too.
    int64_t audioEnd = m_audioEnd >= 0 ? m_audioEnd : input.size();
    if (probe.count > 0 && (probe.expected == input.size() || probe.expected == audioEnd)) {
        return Probe::Found;
    }
    // So does one of a few frames whose next frame is cut off, or is followed by zeros only.
    if (probe.count >= kShortChainLength && probe.expected < audioEnd &&
        (endsInCutFrame(input, probe, audioEnd) ||
         (m_zerosFrom >= 0 && probe.expected >= m_zerosFrom))) {
        return Probe::Found;
    }
    if (probe.count > 0) {
        probe.resumeAt = probe.chain.offset + 1;
        return Probe::Broken;
    }
    return Probe::End;
}

// The bytes after the chain are the start of one more frame of its format, cut short.
bool FrameChainFinder::endsInCutFrame(InputFile& input, const Probing& probe, int64_t audioEnd) {
    unsigned char first[4] = {};
    unsigned char header[4] = {};
    if (probe.expected + 4 > audioEnd ||
        input.readAt(first, sizeof first, probe.chain.offset) != sizeof first ||
        input.readAt(header, sizeof header, probe.expected) != sizeof header) {
        return false;
    }
    // Sync, version and layer, then the rate: what stays the same in one stream.
    constexpr int kLargestFrame = 2881;  // free format aside: 320 kbit/s at 32 kHz, Layer II
    return header[0] == 0xFF && (header[1] & 0xE0) == 0xE0 &&
           (header[1] & 0x1E) == (first[1] & 0x1E) && (header[2] & 0x0C) == (first[2] & 0x0C) &&
           audioEnd - probe.expected < kLargestFrame;
}

int64_t FrameChainFinder::zerosBefore(InputFile& input, int64_t end) {
    std::vector<unsigned char> block(kFeedSize);
    int64_t start = end;
    while (start > 0) {
        int64_t from = std::max<int64_t>(0, start - static_cast<int64_t>(block.size()));
        auto count = static_cast<size_t>(start - from);
        if (input.readAt(block.data(), count, from) != static_cast<ssize_t>(count)) {
            return end;
        }
        size_t i = count;
        while (i > 0 && block[i - 1] == 0) {
            --i;
        }
        start = from + static_cast<int64_t>(i);
        if (i > 0) {
            break;
        }
    }
    return start;
}

}  // namespace tembrel
