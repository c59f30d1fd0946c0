#pragma once

#include <cstdint>
#include <optional>

#include "codec/input_file.h"

struct mpg123_handle_struct;

namespace tembrel {

// What must stay the same from one MPEG audio frame to the next in one stream.
struct StreamFormat {
    long rate = 0;
    int channels = 0;
    int version = 0;
    int layer = 0;
    bool operator==(const StreamFormat&) const = default;
};

struct FrameChain {
    int64_t offset = 0;  // of the chain's first audio frame in the file
    StreamFormat format;
};

// Finds where real MPEG audio starts, at or after a byte offset: the first place where several
// frames of one format follow each other back to back (or run to the end of the file). A lone
// header-like pattern in damaged data or in PCM samples almost never starts such a chain, so
// decoding resumes on real frames only. libmpg123 parses the frames, in a handle of its own.
class FrameChainFinder {
  public:
    FrameChainFinder();
    ~FrameChainFinder();
    FrameChainFinder(const FrameChainFinder&) = delete;
    FrameChainFinder& operator=(const FrameChainFinder&) = delete;

    std::optional<FrameChain> find(InputFile& input, int64_t from);

    static constexpr int kChainLength = 4;

  private:
    enum class Probe { Found, Broken, End };
    Probe probeAt(InputFile& input, int64_t start, FrameChain& chain, int64_t& resumeAt);

    mpg123_handle_struct* m_handle = nullptr;
};

StreamFormat formatOf(mpg123_handle_struct* handle);

}  // namespace tembrel
