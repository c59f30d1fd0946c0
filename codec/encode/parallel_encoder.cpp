#include "codec/encode/parallel_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/encode/lame_tag.h"

namespace tembrel {

namespace {

constexpr int64_t kChunkFrames = 4096;
// How far an instance goes on at a time into the next segment's audio while no frame joins.
constexpr int64_t kExtendFrames = 4;
// The input the instances in flight may hold, whatever the number of threads.
constexpr size_t kAudioBudgetBytes = size_t{40} << 20;

struct LameCloser {
    void operator()(lame_global_flags* lame) const { lame_close(lame); }
};

// Calls visit(pointer, count) over the bytes of main data [from, to) of a stream's frames.
template <typename Bytes, typename Visit>
void forMainData(Bytes* bytes, const std::vector<Mp3Frame>& frames, int64_t from, int64_t to,
                 Visit visit) {
    auto it = std::upper_bound(frames.begin(), frames.end(), from,
                               [](int64_t at, const Mp3Frame& f) { return at < f.dataAreaAt; });
    for (--it; from < to && it != frames.end(); ++it) {
        int64_t areaEnd = it->dataAreaAt + it->dataAreaSize();
        if (from >= areaEnd) {
            continue;
        }
        int64_t count = std::min(to, areaEnd) - from;
        visit(bytes + it->offset + static_cast<size_t>(it->sideInfoEnd + (from - it->dataAreaAt)),
              static_cast<size_t>(count));
        from += count;
    }
}

// An instance with the single encoder's settings; only that one writes an info frame.
std::unique_ptr<lame_global_flags, LameCloser> newInstance(const Mp3StreamSettings& settings,
                                                           bool infoFrame) {
    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) {
        return lame;
    }
    lame_set_num_channels(lame.get(), settings.channels);
    lame_set_in_samplerate(lame.get(), settings.rate);
    lame_set_out_samplerate(lame.get(), settings.rate);
    if (settings.channels == 1) {
        lame_set_mode(lame.get(), MONO);
    }
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_brate(lame.get(), settings.bitrate);
    lame_set_quality(lame.get(), settings.quality);
    lame_set_bWriteVbrTag(lame.get(), infoFrame ? 1 : 0);
    lame_set_findReplayGain(lame.get(), 0);
    lame_set_decode_on_the_fly(lame.get(), 0);
    lame_set_write_id3tag_automatic(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0) {
        lame.reset();
    }
    return lame;
}

}  // namespace

std::vector<unsigned char> infoFrameFor(const Mp3StreamSettings& settings) {
    // libmp3lame makes its info frame only once it has encoded a frame, and none where a frame
    // is too small to hold it.
    auto lame = newInstance(settings, true);
    std::vector<unsigned char> mp3(16384);
    const int64_t samples = frameSamples(settings);
    std::vector<float> silence(static_cast<size_t>(samples * 2));
    if (!lame ||
        lame_encode_buffer_interleaved_ieee_float(lame.get(), silence.data(),
                                                  static_cast<int>(samples), mp3.data(),
                                                  static_cast<int>(mp3.size())) < 0 ||
        lame_encode_flush(lame.get(), mp3.data(), static_cast<int>(mp3.size())) < 0) {
        return {};
    }
    std::vector<unsigned char> info(lame_get_lametag_frame(lame.get(), nullptr, 0));
    if (info.empty() ||
        lame_get_lametag_frame(lame.get(), info.data(), info.size()) != info.size()) {
        return {};
    }
    return info;
}

SegmentLayout segmentLayout(const Mp3StreamSettings&) {
    SegmentLayout layout;
    // The warm-up covers libmp3lame's CBR bit allocation, which scales each frame's perceptual
    // entropy by a filter over the last 19 frames' (zero before the first): a frame allocates as
    // a running encoder would only once those 19 are the instance's own, past its first, which
    // starts on the encoder's padding of silence. With 16, the first frames after a join were
    // still allocated from a short history, and on noise they differed from one encoder's more
    // than frames elsewhere; 21 leaves two frames to spare for the psychoacoustic model.
    // Measured on music, noise and tones at -q 2 and -q 7: a new instance's reservoir has then
    // come near enough to the running one's that a frame of the next 16 nearly always fits; a
    // join fails (and segments merge) about once in a hundred on white noise at -q 7. At -q 2
    // most joins land on the first or second frame, so only those are encoded with the segment;
    // the instance goes on into the rest where they do not join. Nine such segments in flight
    // fit the memory budget.
    layout.segmentFrames = 896;
    layout.warmUpFrames = 21;
    layout.overlapFrames = 16;
    layout.eagerOverlapFrames = 2;
    layout.lookaheadFrames = 3;
    return layout;
}

int64_t frameSamples(const Mp3StreamSettings& settings) {
    // MPEG-1 frames hold 1152 samples, MPEG-2 and 2.5 (below 32 kHz) 576.
    return settings.rate >= 32000 ? 1152 : 576;
}

bool worthSegmenting(const Mp3StreamSettings& settings, const SegmentLayout& layout,
                     int64_t sampleFrames) {
    return sampleFrames >= 3 * layout.segmentFrames * frameSamples(settings);
}

int64_t findJoin(const EncodedSegment& current, const EncodedSegment& next, int64_t since,
                 int64_t from, int64_t to) {
    from = std::max({from, since + 1, current.firstFrame + 1, next.firstFrame});
    to = std::min({to, current.endFrame(), next.endFrame()});
    for (int64_t j = from; j < to; ++j) {
        const Mp3Frame& at = current.frame(j);
        int64_t unused = at.dataAreaAt - current.frame(j - 1).dataEnd();
        int64_t reach = next.frame(j).mainDataBegin;
        if (reach <= unused && at.dataAreaAt - reach >= current.frame(since).dataAreaAt) {
            return j;
        }
    }
    return -1;
}

// A job's audio, interleaved: as 16-bit samples where the input holds no more (they read back
// as exactly the floats that libsndfile made of them, at half the memory), else as floats.
class ParallelEncoder::Samples {
  public:
    explicit Samples(bool sixteenBit) : m_sixteenBit(sixteenBit) {}
    size_t size() const { return m_sixteenBit ? m_short.size() : m_float.size(); }
    void reserve(size_t count) { m_sixteenBit ? m_short.reserve(count) : m_float.reserve(count); }
    void append(const float* from, size_t count) {
        if (!m_sixteenBit) {
            m_float.insert(m_float.end(), from, from + count);
            return;
        }
        // The samples are whole multiples of 1/32768, so the conversion is exact; without
        // branches, so that it becomes vector code.
        size_t at = m_short.size();
        m_short.resize(at + count);
        int16_t* to = m_short.data() + at;
        auto convert = [](float sample) {
            float v = std::min(std::max(sample * 32768.0f, -32768.0f), 32767.0f);
            return static_cast<int16_t>(static_cast<int32_t>(v));
        };
        size_t i = 0;
        for (; i + kBlock <= count; i += kBlock) {
            for (size_t k = 0; k < kBlock; ++k) {
                to[i + k] = convert(from[i + k]);
            }
        }
        for (; i < count; ++i) {
            to[i] = convert(from[i]);
        }
    }
    // count samples from at, as floats.
    const float* read(size_t at, size_t count, std::vector<float>& scratch) const {
        if (!m_sixteenBit) {
            return m_float.data() + at;
        }
        scratch.resize(count);
        const int16_t* from = m_short.data() + at;
        float* to = scratch.data();
        size_t i = 0;
        for (; i + kBlock <= count; i += kBlock) {
            for (size_t k = 0; k < kBlock; ++k) {
                to[i + k] = static_cast<float>(from[i + k]) * (1.0f / 32768.0f);
            }
        }
        for (; i < count; ++i) {
            to[i] = static_cast<float>(from[i]) * (1.0f / 32768.0f);
        }
        return scratch.data();
    }

  private:
    // The conversions run in blocks of a fixed size, which compilers turn into vector code at
    // -O2 as they do not a loop of any length.
    static constexpr size_t kBlock = 16;
    bool m_sixteenBit;
    std::vector<int16_t> m_short;
    std::vector<float> m_float;
};

struct ParallelEncoder::Job {
    int64_t firstFrame = 0;  // of the audio and of the instance's output
    int64_t segmentEnd = 0;  // the frame where the next segment starts
    int64_t audioEnd = 0;    // in frames: the audio this job is to hold
    explicit Job(bool sixteenBit) : audio(sixteenBit) {}
    Samples audio;
    bool complete = false;  // holds all its audio up to audioEnd
    bool done = false;
    bool failed = false;
    // Kept once its audio is encoded: it may go on into the next segment's audio.
    std::unique_ptr<lame_global_flags, LameCloser> encoder;
    int64_t fedEnd = 0;  // the sample frame of the stream up to which the instance has audio
    EncodedSegment result;

    int64_t heldEnd(int64_t frameSamples, int64_t channels) const {
        return firstFrame * frameSamples + static_cast<int64_t>(audio.size()) / channels;
    }
};

ParallelEncoder::ParallelEncoder(const Mp3StreamSettings& settings, const SegmentLayout& layout,
                                 int threads, OutputSink& sink)
    : m_settings(settings), m_layout(layout), m_frameSamples(frameSamples(settings)), m_sink(sink) {
    threads = std::max(1, threads);
    size_t jobBytes = static_cast<size_t>(layout.segmentFrames + layout.warmUpFrames +
                                          eagerOverlap() + layout.lookaheadFrames) *
                      static_cast<size_t>(m_frameSamples) * static_cast<size_t>(settings.channels) *
                      (settings.sixteenBit ? sizeof(int16_t) : sizeof(float));
    // Two jobs are being filled while the others encode; one more keeps the pool busy while the
    // first is written.
    m_maxJobs =
        std::clamp<size_t>(kAudioBudgetBytes / jobBytes, 3, static_cast<size_t>(threads) + 3);
    for (int i = 0; i < threads; ++i) {
        m_workers.emplace_back([this] { workerLoop(); });
    }
}

ParallelEncoder::~ParallelEncoder() {
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();  // after a failure nothing more is wanted
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

bool ParallelEncoder::fail(std::string reason) {
    m_failed = true;
    m_error = std::move(reason);
    return false;
}

bool ParallelEncoder::start(std::vector<unsigned char> infoFrame, int encoderDelay) {
    m_infoFrame = std::move(infoFrame);
    m_encoderDelay = encoderDelay;
    m_infoFrameAt = m_sink.position();
    if (m_infoFrame.empty()) {
        return true;
    }
    std::vector<Mp3Frame> frames = parseMp3Frames(m_infoFrame.data(), m_infoFrame.size());
    if (frames.size() != 1) {
        return fail("the MP3 encoder made no info frame");
    }
    m_infoSideInfoEnd = frames[0].sideInfoEnd;
    std::vector<unsigned char> placeHolder(m_infoFrame.size());
    return m_sink.write(placeHolder.data(), placeHolder.size()) || fail("");
}

void ParallelEncoder::workerLoop() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty()) {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        bool ok = encodeJob(*job);
        {
            std::lock_guard lock(m_mutex);
            job->failed = !ok;
            job->done = true;
        }
        m_done.notify_all();
    }
}

bool ParallelEncoder::encodeJob(Job& job) const {
    job.result.bytes.reserve(
        static_cast<size_t>(job.audioEnd - job.firstFrame + m_layout.overlapFrames + 8) * 1500);
    return feed(job, job, job.firstFrame * m_frameSamples,
                job.heldEnd(m_frameSamples, m_settings.channels));
}

bool ParallelEncoder::feed(Job& job, const Job& source, int64_t from, int64_t to) const {
    if (!job.encoder) {
        job.encoder = newInstance(m_settings, false);
        if (!job.encoder) {
            return false;
        }
        job.result.firstFrame = job.firstFrame;
    }
    lame_global_flags* lame = job.encoder.get();
    const int64_t channels = m_settings.channels;
    const int64_t base = source.firstFrame * m_frameSamples;
    std::vector<float> scratch;
    std::vector<unsigned char>& out = job.result.bytes;
    std::vector<unsigned char> mp3(static_cast<size_t>(kChunkFrames * 5 / 4 + 7200));
    for (int64_t at = from; at < to; at += kChunkFrames) {
        int count = static_cast<int>(std::min(kChunkFrames, to - at));
        const float* pcm = source.audio.read(static_cast<size_t>((at - base) * channels),
                                             static_cast<size_t>(count * channels), scratch);
        int n = channels == 1 ? lame_encode_buffer_ieee_float(lame, pcm, pcm, count, mp3.data(),
                                                              static_cast<int>(mp3.size()))
                              : lame_encode_buffer_interleaved_ieee_float(
                                    lame, pcm, count, mp3.data(), static_cast<int>(mp3.size()));
        if (n < 0) {
            return false;
        }
        out.insert(out.end(), mp3.begin(), mp3.begin() + n);
    }
    job.fedEnd = to;
    // Only whole frames parse, and the bytes before a whole frame are final.
    job.result.frames = parseMp3Frames(out.data(), out.size());
    return true;
}

bool ParallelEncoder::flush(Job& job) const {
    if (!job.encoder) {
        return false;
    }
    std::vector<unsigned char> mp3(7200);
    int n = lame_encode_flush(job.encoder.get(), mp3.data(), static_cast<int>(mp3.size()));
    if (n < 0) {
        return false;
    }
    job.encoder.reset();
    job.result.bytes.insert(job.result.bytes.end(), mp3.begin(), mp3.begin() + n);
    job.result.frames = parseMp3Frames(job.result.bytes.data(), job.result.bytes.size());
    return true;
}

void ParallelEncoder::openJob() {
    auto job = std::make_shared<Job>(m_settings.sixteenBit);
    const int64_t segment = m_layout.segmentFrames;
    job->firstFrame = std::max<int64_t>(0, m_nextJob * segment - m_layout.warmUpFrames);
    job->segmentEnd = (m_nextJob + 1) * segment;
    job->audioEnd = job->segmentEnd + eagerOverlap() + m_layout.lookaheadFrames;
    job->audio.reserve(static_cast<size_t>((job->audioEnd - job->firstFrame) * m_frameSamples *
                                           m_settings.channels));
    ++m_nextJob;
    m_jobs.push_back(std::move(job));
}

void ParallelEncoder::submit(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(job);
    }
    m_wake.notify_one();
}

bool ParallelEncoder::encode(const float* samples, int64_t frames) {
    if (m_failed) {
        return false;
    }
    const int64_t channels = m_settings.channels;
    const int64_t end = m_samples + frames;
    while ((m_nextJob * m_layout.segmentFrames - m_layout.warmUpFrames) * m_frameSamples < end) {
        while (m_jobs.size() >= m_maxJobs) {
            if (!joinFront()) {
                return false;
            }
        }
        openJob();
    }
    for (const std::shared_ptr<Job>& job : m_jobs) {
        int64_t from = std::max(m_samples, job->firstFrame * m_frameSamples);
        int64_t to = std::min(end, job->audioEnd * m_frameSamples);
        int64_t held =
            job->firstFrame * m_frameSamples + static_cast<int64_t>(job->audio.size()) / channels;
        if (from >= to || held != from) {
            continue;
        }
        job->audio.append(samples + (from - m_samples) * channels,
                          static_cast<size_t>((to - from) * channels));
        if (to == job->audioEnd * m_frameSamples) {
            job->complete = true;
            submit(job);
        }
    }
    m_samples = end;
    return true;
}

bool ParallelEncoder::writeFrames(const EncodedSegment& segment, int64_t from, int64_t to,
                                  const EncodedSegment* next, int64_t join) {
    const size_t begin = segment.frame(from).offset;
    const size_t end =
        to == segment.endFrame()
            ? segment.frames.back().offset + static_cast<size_t>(segment.frames.back().size)
            : segment.frame(to).offset;
    std::vector<unsigned char> bytes(segment.bytes.begin() + static_cast<ptrdiff_t>(begin),
                                     segment.bytes.begin() + static_cast<ptrdiff_t>(end));
    if (next != nullptr) {
        // The unused main data before the join: zeroed as ancillary data, and its end holds the
        // reservoir the next instance's frames draw on, copied from that instance's stream.
        int64_t areaEnd = segment.frame(join).dataAreaAt;
        int64_t reach = next->frame(join).mainDataBegin;
        std::vector<unsigned char> reservoir;
        int64_t nextArea = next->frame(join).dataAreaAt;
        forMainData(next->bytes.data(), next->frames, nextArea - reach, nextArea,
                    [&](const unsigned char* at, size_t count) {
                        reservoir.insert(reservoir.end(), at, at + count);
                    });
        unsigned char* base = bytes.data() - begin;
        forMainData(base, segment.frames, segment.frame(join - 1).dataEnd(), areaEnd - reach,
                    [](unsigned char* at, size_t count) { std::memset(at, 0, count); });
        size_t copied = 0;
        forMainData(base, segment.frames, areaEnd - reach, areaEnd,
                    [&](unsigned char* at, size_t count) {
                        std::memcpy(at, reservoir.data() + copied, count);
                        copied += count;
                    });
    }
    m_audioCrc = lameTagCrc(bytes.data(), bytes.size(), m_audioCrc);
    m_audioBytes += bytes.size();
    m_written = to;
    return m_sink.write(bytes.data(), bytes.size()) || fail("");
}

bool ParallelEncoder::joinFront() {
    std::shared_ptr<Job> current = m_jobs.front();
    std::shared_ptr<Job> next = m_jobs.size() > 1 ? m_jobs[1] : nullptr;
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return current->done && (next == nullptr || next->done); });
    }
    if (current->failed || (next != nullptr && next->failed)) {
        return fail("the MP3 encoder failed");
    }
    if (next == nullptr) {
        if (!flush(*current) || current->result.frames.empty()) {
            return fail("the MP3 encoder failed");
        }
        m_jobs.pop_front();
        return writeFrames(current->result, m_written, current->result.endFrame(), nullptr, 0);
    }
    if (current->result.frames.empty()) {
        return fail("the MP3 encoder failed");
    }
    // The frames searched do not depend on how far the instance had gone, only on its input:
    // the same join at every thread count.
    const int64_t end = current->segmentEnd + m_layout.overlapFrames;
    const int64_t nextHeld = next->heldEnd(m_frameSamples, m_settings.channels);
    int64_t from = current->segmentEnd;
    for (;;) {
        int64_t to = std::min(end, current->result.endFrame());
        int64_t join = findJoin(current->result, next->result, m_written, from, to);
        if (join >= 0) {
            ++m_joins;
            m_jobs.pop_front();
            return writeFrames(current->result, m_written, join, &next->result, join);
        }
        if (to >= end || current->fedEnd >= nextHeld) {
            return mergeFront(*current, *next);
        }
        from = std::max(from, to);
        int64_t more = std::min(nextHeld, current->fedEnd + kExtendFrames * m_frameSamples);
        if (!feed(*current, *next, current->fedEnd, more)) {
            return fail("the MP3 encoder failed");
        }
    }
}

// No frame of the overlap lets the next instance take over: the first instance goes on
// through the next one's segment instead, and takes its place.
bool ParallelEncoder::mergeFront(Job& current, const Job& next) {
    const int64_t nextHeld = next.heldEnd(m_frameSamples, m_settings.channels);
    if (current.fedEnd < nextHeld && !feed(current, next, current.fedEnd, nextHeld)) {
        return fail("the MP3 encoder failed");
    }
    current.segmentEnd = next.segmentEnd;
    current.audioEnd = next.audioEnd;
    current.complete = next.complete;
    ++m_merges;
    m_jobs.erase(m_jobs.begin() + 1);
    return true;
}

bool ParallelEncoder::finish() {
    if (m_failed) {
        return false;
    }
    // The last job holding audio of its own segment ends the stream; one opened for warm-up
    // only is dropped, and so is one after a job that did not fill.
    while (m_jobs.size() > 1 && !m_jobs[m_jobs.size() - 2]->complete) {
        m_jobs.pop_back();
    }
    if (m_jobs.empty()) {
        return fail("no audio");
    }
    std::shared_ptr<Job> last = m_jobs.back();
    if (!last->complete) {
        submit(last);
    }
    while (!m_jobs.empty()) {
        if (!joinFront()) {
            return false;
        }
    }
    if (m_infoFrame.empty()) {
        return true;
    }
    StreamTotals totals;
    totals.audioFrames = static_cast<uint32_t>(m_written);
    totals.audioBytes = m_audioBytes;
    totals.encoderDelay = m_encoderDelay;
    totals.padding = static_cast<int>(m_written * m_frameSamples - m_encoderDelay - m_samples);
    totals.audioCrc = m_audioCrc;
    if (!completeInfoFrame(m_infoFrame, m_infoSideInfoEnd, totals)) {
        return fail("the MP3 encoder made no info frame");
    }
    return m_sink.writeAt(m_infoFrame.data(), m_infoFrame.size(), m_infoFrameAt) || fail("");
}

}  // namespace tembrel
