#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/encode/mp3_frames.h"
#include "codec/output/output_sink.h"
#include "common/thread_pool_client.h"

namespace tembrel {

// The settings every encoder instance of one stream shares.
struct Mp3StreamSettings {
    int channels = 2;  // 1 or 2, interleaved
    int rate = 44100;  // in and out: the segments keep their place only without resampling
    int bitrate = 128;
    int quality = 2;
    // The samples are 16-bit integers (SegmentReader::read16), which libmp3lame takes as they
    // are; floats otherwise.
    bool sixteenBit = false;
};

// Reads the stream's audio for the encoder instances, from any position; each reader is used
// by one thread at a time.
class SegmentReader {
  public:
    virtual ~SegmentReader() = default;
    // `frames` sample frames from sample frame `at` of the stream, interleaved, as the single
    // encoder would be given them; false when they cannot all be read.
    virtual bool read(int64_t at, int64_t frames, float* into) = 0;
    // The same as 16-bit integers, for a stream of them; a reader of floats has none.
    virtual bool read16(int64_t at, int64_t frames, short* into) {
        (void)at, (void)frames, (void)into;
        return false;
    }
    // The errno of a failed read, 0 where the audio was not there.
    virtual int error() const = 0;
};
// Makes a reader of its own for a thread; nullptr when none can be made.
using SegmentReaders = std::function<std::unique_ptr<SegmentReader>()>;

// How a long input is cut: in MP3 frames (frameSamples), the same for every thread count.
struct SegmentLayout {
    int segmentFrames = 0;  // frames each instance contributes, the last one excepted
    int warmUpFrames = 0;   // encoded before its segment and dropped
    int overlapFrames = 0;  // past its segment's end, where the next one may take over
    // Past its segment's end, how far a join is looked for where the overlap offers none (at
    // least the overlap; 0: not at all): the instance is fed further a few frames at a time,
    // and the next one's main data may move later into what this one leaves unused. Beyond,
    // the next segment merges into this one.
    int searchFrames = 0;
    // Of the overlap, encoded with the segment; the rest only where no frame of these joins.
    int eagerOverlapFrames = 0;
    int lookaheadFrames = 0;  // input past the overlap that the psychoacoustic model looks at
};

SegmentLayout segmentLayout(const Mp3StreamSettings& settings);
// The info frame libmp3lame writes for these settings, its counts for a stream of one frame;
// empty where it writes none.
std::vector<unsigned char> infoFrameFor(const Mp3StreamSettings& settings);
// The samples (per channel) of one MP3 frame at the settings' rate.
int64_t frameSamples(const Mp3StreamSettings& settings);
// The largest frame at the settings' bitrate and rate, in bytes.
size_t maxFrameBytes(const Mp3StreamSettings& settings);
// Whether an input of this many sample frames is cut into segments at all.
bool worthSegmenting(const Mp3StreamSettings& settings, const SegmentLayout& layout,
                     int64_t sampleFrames);

// One instance's output: its bytes and frames, the first of them frame firstFrame of the stream.
struct EncodedSegment {
    int64_t firstFrame = 0;
    std::vector<unsigned char> bytes;
    std::vector<Mp3Frame> frames;

    int64_t endFrame() const { return firstFrame + static_cast<int64_t>(frames.size()); }
    const Mp3Frame& frame(int64_t index) const {
        return frames[static_cast<size_t>(index - firstFrame)];
    }
};

// The first frame j in [from, to) at which next's frames can follow current's in one stream:
// next's frame j reaches back into no more main data than current's frames from `since` up to
// j leave unused. -1 when there is none.
int64_t findJoin(const EncodedSegment& current, const EncodedSegment& next, int64_t since,
                 int64_t from, int64_t to);

// Where next's frame j reaches back further than current's frames leave unused, its main data
// and that of the frames after it can still move later, each into what the one before leaves,
// until a frame that next's own stream left room before: the same bits, so the same audio.
// The first such j in [from, to), with the main data starts (in next's stream) of the frames it
// moves from j on; join -1 when there is none. A j where nothing needs to move counts too.
struct MainDataMove {
    int64_t join = -1;
    std::vector<int64_t> starts;
};
MainDataMove findMovedJoin(const EncodedSegment& current, const EncodedSegment& next, int64_t since,
                           int64_t from, int64_t to);
// Moves next's main data as found, and rewrites the frames' main_data_begin to match.
void moveMainData(EncodedSegment& next, const MainDataMove& move);

// Encodes one CBR stream with several libmp3lame instances on a pool of threads, each on a
// segment of the input with some audio before it to settle the encoder's state, and joins
// their frames so that the bit reservoir stays consistent. The output depends only on the
// input and the settings, not on the number of threads. It writes the audio frames after a
// place held for the info frame, and the info frame last. Each instance reads its own audio
// (readers), so that only the encoded bytes of the segments in flight are held in memory.
class ParallelEncoder {
  public:
    ParallelEncoder(const Mp3StreamSettings& settings, const SegmentLayout& layout, int threads,
                    OutputSink& sink, SegmentReaders readers);
    ~ParallelEncoder();
    ParallelEncoder(const ParallelEncoder&) = delete;
    ParallelEncoder& operator=(const ParallelEncoder&) = delete;

    // Holds the place of the info frame; infoFrame is a frame libmp3lame made for the settings,
    // or empty for a stream without one, as libmp3lame writes at the lowest bitrates.
    bool start(std::vector<unsigned char> infoFrame, int encoderDelay);
    // The next `frames` sample frames of the input have been read in order and can be read
    // again by the readers; a segment is encoded once all of its audio has. False once the
    // encoder, a reader or the output failed (see error()).
    bool advance(int64_t frames);
    // Encodes what is left, writes the rest and then the info frame.
    bool finish();
    // What failed: empty when the output failed (the sink's error) or a reader did (see
    // inputError()), else the encoder's reason.
    const std::string& error() const { return m_error; }
    // The errno of a reader's failed read; -1 where its audio was no longer all there.
    int inputError() const { return m_inputError; }
    // Called with the sample frames written so far, as the stream grows.
    void onProgress(std::function<void(int64_t)> progress) { m_progress = std::move(progress); }
    // Each segment's encode waits for a token of this pool and gives it back when done; set
    // before the first advance().
    void takeTokensFrom(pool::ThreadPoolClient* pool) { m_pool = pool; }
    int64_t joins() const { return m_joins; }
    // Joins for which the overlap offered no frame, those of them where the next instance's
    // main data moved, and segments merged where no frame of the search joined.
    int64_t fallbacks() const { return m_fallbacks; }
    int64_t moves() const { return m_moves; }
    int64_t merges() const { return m_merges; }
    // Frames the writing thread encoded itself, past what the instances had been given.
    int64_t writerFrames() const { return m_writerSamples / m_frameSamples; }

  private:
    struct Job;
    void openJob(int64_t heldEnd);
    void workerLoop();
    bool encodeJob(Job& job, std::unique_ptr<SegmentReader>& reader) const;
    // Gives the job's instance samples [from, to) of the stream, in sample frames.
    bool feed(Job& job, SegmentReader& reader, int64_t from, int64_t to) const;
    // The reader of the writing thread, for instances that go on past their segment.
    SegmentReader* ownReader();
    bool flush(Job& job) const;
    // Joins the first job with the next as soon as both are done; waits for them if asked.
    bool joinFront();
    bool mergeFront(Job& current, const Job& next);
    bool writeFrames(EncodedSegment& segment, int64_t from, int64_t to, const EncodedSegment* next,
                     int64_t join);
    bool fail(std::string reason);
    // Fails with what made the job fail: its read, or its encoder.
    bool failedJob(const Job& job);
    int eagerOverlap() const {
        return std::min(m_layout.eagerOverlapFrames, m_layout.overlapFrames);
    }

    Mp3StreamSettings m_settings;
    SegmentLayout m_layout;
    int64_t m_frameSamples;
    OutputSink& m_sink;
    SegmentReaders m_readers;
    std::unique_ptr<SegmentReader> m_ownReader;
    std::function<void(int64_t)> m_progress;
    pool::ThreadPoolClient* m_pool = nullptr;
    size_t m_maxJobs = 3;
    std::string m_error;
    int m_inputError = 0;
    bool m_failed = false;

    std::vector<unsigned char> m_infoFrame;
    int64_t m_infoFrameAt = 0;
    int m_infoSideInfoEnd = 0;
    int m_encoderDelay = 0;
    int64_t m_samples = 0;  // sample frames read so far
    int m_nextJob = 0;
    std::deque<std::shared_ptr<Job>> m_jobs;               // in order; the first is being written
    std::vector<std::vector<unsigned char>> m_spareBytes;  // of written jobs, for new ones
    int64_t m_written = 0;                                 // the first frame not yet written
    uint64_t m_audioBytes = 0;
    uint16_t m_audioCrc = 0;
    int64_t m_joins = 0;
    int64_t m_fallbacks = 0;
    int64_t m_moves = 0;
    int64_t m_merges = 0;
    int64_t m_writerSamples = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;  // work for the pool
    std::condition_variable m_done;  // a job finished
    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

}  // namespace tembrel
