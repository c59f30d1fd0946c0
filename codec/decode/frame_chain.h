#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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
    int64_t firstFrameSize = 0;
};

// Finds where real MPEG audio starts, at or after a byte offset: the first place where several
// frames of one format follow each other back to back (or run to the end of the file). A lone
// header-like pattern in damaged data or in PCM samples almost never starts such a chain, so
// decoding resumes on real frames only. libmpg123 parses the frames, in a handle of its own.
class FrameChainFinder {
  public:
    FrameChainFinder();
    FrameChainFinder(const FrameChainFinder&) = delete;
    FrameChainFinder& operator=(const FrameChainFinder&) = delete;

    std::optional<FrameChain> find(InputFile& input, int64_t from);
    // Where the trailing tags start: a short stream whose frames run exactly up to there counts
    // as a chain. The end of the file until set.
    void setAudioEnd(int64_t end) { m_audioEnd = end; }
    // Where the run of zero bytes that ends the audio starts (a partly downloaded file is
    // preallocated with zeros): frames that run into it count as a chain however few they are.
    void setZerosFrom(int64_t start) { m_zerosFrom = start; }

    // Where the zero bytes before the end start; end itself when none.
    static int64_t zerosBefore(InputFile& input, int64_t end);

    static constexpr int kChainLength = 4;
    // A stream that ends (cut, or in zeros) before a whole chain: this many frames suffice.
    static constexpr int kShortChainLength = 2;

  private:
    enum class Probe { Found, Broken, End };
    // One probe: the frames parsed from start on, fed as needed, until a chain is complete or
    // broken, or the input ends.
    struct Probing {
        int64_t start = 0;
        int64_t fed = 0;       // file offset up to which bytes went to the parser
        int count = 0;         // frames of the chain so far
        int64_t expected = 0;  // where its next frame must start
        int64_t resumeAt = 0;  // where to look next when this start fails
        FrameChain chain;
    };
    Probe probeAt(InputFile& input, Probing& probe);
    // Adds the frame just parsed to the chain, or tells that it breaks it.
    std::optional<Probe> takeFrame(Probing& probe);
    // Feeds the next bytes; at the end of the input tells what the frames so far amount to.
    std::optional<Probe> feedMore(InputFile& input, Probing& probe);
    static bool endsInCutFrame(InputFile& input, const Probing& probe, int64_t audioEnd);

    struct HandleDeleter {
        void operator()(mpg123_handle_struct* handle) const;
    };
    std::unique_ptr<mpg123_handle_struct, HandleDeleter> m_handle;
    std::vector<unsigned char> m_feed;
    int64_t m_audioEnd = -1;
    int64_t m_zerosFrom = -1;
};

StreamFormat formatOf(mpg123_handle_struct* handle);

}  // namespace tembrel
