/*
 * Looks for a run of back-to-back MPEG frames of one format by feeding the file to libmpg123 from
 * a candidate offset and comparing each frame's position with the end of the one before. find()
 * moves the candidate forward after each broken run, until a probe finds a chain or reaches the
 * end without a frame. All probes reopen the same handle, so one finder can't run two searches at
 * once.
 */
#include "codec/frame_chain.h"

#include <mpg123.h>

#include <vector>

namespace tembrel {

namespace {
constexpr size_t kFeedSize = 4 * 1024;
}

// Every mode but mono counts as two channels, so a stream that switches between stereo and joint
// stereo keeps one format. If libmpg123 has no frame information, the fields stay 0.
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

FrameChainFinder::FrameChainFinder() {
    m_handle = mpg123_new(nullptr, nullptr);
    if (m_handle != nullptr) {
        mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // The chain test below rejects what a lone false header starts, so the scan itself
        // may go as far as it needs.
        mpg123_param(m_handle, MPG123_RESYNC_LIMIT, -1, 0);
    }
}

FrameChainFinder::~FrameChainFinder() {
    if (m_handle != nullptr) {
        mpg123_delete(m_handle);
    }
}

std::optional<FrameChain> FrameChainFinder::find(InputFile& input, int64_t from) {
    if (m_handle == nullptr) {
        return std::nullopt;
    }
    int64_t start = from;
    while (start < input.size()) {
        FrameChain chain;
        int64_t resumeAt = start + 1;
        switch (probeAt(input, start, chain, resumeAt)) {
            case Probe::Found:
                return chain;
            // No frame turned up between start and the end of the file, so a later start is not
            // tried.
            case Probe::End:
                return std::nullopt;
            case Probe::Broken:
                // The next start is always past the last, so the loop ends whatever the probe
                // reports.
                start = std::max(resumeAt, start + 1);
                break;
        }
    }
    return std::nullopt;
}

FrameChainFinder::Probe FrameChainFinder::probeAt(InputFile& input, int64_t start,
                                                  FrameChain& chain, int64_t& resumeAt) {
    if (mpg123_open_feed(m_handle) != MPG123_OK) {
        return Probe::End;
    }
    std::vector<unsigned char> feed(kFeedSize);
    int64_t fed = start;
    int count = 0;
    int64_t expected = 0;
    for (;;) {
        int rc = mpg123_framebyframe_next(m_handle);
        if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
            mpg123_frameinfo2 info{};
            mpg123_info2(m_handle, &info);
            // libmpg123 counts positions from the first byte it was fed, which is the file's byte
            // at start.
            int64_t offset = start + mpg123_framepos(m_handle);
            StreamFormat format = formatOf(m_handle);
            // libmpg123 skips junk between frames without an error, so a gap shows only in the
            // offset: after a frame of 417 bytes at 1000 the next must be at 1417.
            if (count > 0 && (offset != expected || !(format == chain.format))) {
                // Resumes one byte after the chain's first frame, not at the mismatch, because a
                // real frame may begin inside what a false header claimed.
                resumeAt = chain.offset + 1;
                mpg123_close(m_handle);
                return Probe::Broken;
            }
            if (count == 0) {
                chain.offset = offset;
                chain.format = format;
            }
            expected = offset + info.framesize;
            if (++count >= kChainLength) {
                mpg123_close(m_handle);
                return Probe::Found;
            }
            continue;
        }
        if (rc == MPG123_NEED_MORE) {
            // A read error is treated like the end of the file: what has been found so far decides
            // the result.
            ssize_t n = fed < input.size() ? input.readAt(feed.data(), feed.size(), fed) : 0;
            if (n > 0) {
                fed += n;
                mpg123_feed(m_handle, feed.data(), static_cast<size_t>(n));
                continue;
            }
            mpg123_close(m_handle);
            // A short stream whose frames run exactly to its end, or to an ID3v1 tag there, counts
            // as a chain too.
            if (count > 0 && (expected == input.size() || expected == input.size() - 128)) {
                return Probe::Found;
            }
            if (count > 0) {
                resumeAt = chain.offset + 1;
                return Probe::Broken;
            }
            return Probe::End;
        }
        // An error without a frame found: move on past what was fed.
        mpg123_close(m_handle);
        resumeAt = count > 0 ? chain.offset + 1 : start + 1;
        return Probe::Broken;
    }
}

}  // namespace tembrel
