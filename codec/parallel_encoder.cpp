#include "codec/parallel_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/lame_tag.h"

namespace tembrel {

namespace {

constexpr int64_t kChunkFrames = 4096;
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
    // Measured on music, noise and tones at -q 2 and -q 7: after 16 frames of warm-up a new
    // instance's reservoir has come near enough to the running one's that a frame of the next
    // 16 nearly always fits; a join fails (and segments merge) about once in a hundred on white
    // noise at -q 7. Warm-up, overlap, lookahead and the flush cost about 38 frames in 896,
    // near 4% on one core; nine such segments in flight fit the memory budget.
    layout.segmentFrames = 896;
    layout.warmUpFrames = 16;
    layout.overlapFrames = 16;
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
        for (size_t i = 0; i < count; ++i) {
            long v = std::lrint(from[i] * 32768.0f);
            m_short.push_back(static_cast<int16_t>(std::clamp(v, -32768L, 32767L)));
        }
    }
    void append(const Samples& other, size_t from) {
        if (m_sixteenBit) {
            m_short.insert(m_short.end(), other.m_short.begin() + static_cast<ptrdiff_t>(from),
                           other.m_short.end());
        } else {
            m_float.insert(m_float.end(), other.m_float.begin() + static_cast<ptrdiff_t>(from),
                           other.m_float.end());
        }
    }
    // count samples from at, as floats.
    const float* read(size_t at, size_t count, std::vector<float>& scratch) const {
        if (!m_sixteenBit) {
            return m_float.data() + at;
        }
        scratch.resize(count);
        for (size_t i = 0; i < count; ++i) {
            scratch[i] = static_cast<float>(m_short[at + i]) * (1.0f / 32768.0f);
        }
        return scratch.data();
    }

  private:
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
    bool last = false;
    bool done = false;
    bool failed = false;
    EncodedSegment result;
};

ParallelEncoder::ParallelEncoder(const Mp3StreamSettings& settings, const SegmentLayout& layout,
                                 int threads, OutputSink& sink)
    : m_settings(settings), m_layout(layout), m_frameSamples(frameSamples(settings)), m_sink(sink) {
    threads = std::max(1, threads);
    size_t jobBytes = static_cast<size_t>(layout.segmentFrames + layout.warmUpFrames +
                                          layout.overlapFrames + layout.lookaheadFrames) *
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
    auto owner = newInstance(m_settings, false);
    lame_global_flags* lame = owner.get();
    if (lame == nullptr) {
        return false;
    }
    const int64_t channels = m_settings.channels;
    const int64_t frames = static_cast<int64_t>(job.audio.size()) / channels;
    std::vector<float> scratch;
    std::vector<unsigned char>& out = job.result.bytes;
    out.reserve(static_cast<size_t>(frames / m_frameSamples + 8) * 1500);
    std::vector<unsigned char> mp3(static_cast<size_t>(kChunkFrames * 5 / 4 + 7200));
    for (int64_t at = 0; at < frames; at += kChunkFrames) {
        int count = static_cast<int>(std::min(kChunkFrames, frames - at));
        const float* pcm = job.audio.read(static_cast<size_t>(at * channels),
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
    int n = lame_encode_flush(lame, mp3.data(), static_cast<int>(mp3.size()));
    if (n < 0) {
        return false;
    }
    out.insert(out.end(), mp3.begin(), mp3.begin() + n);
    job.result.firstFrame = job.firstFrame;
    job.result.frames = parseMp3Frames(out.data(), out.size());
    return true;
}

void ParallelEncoder::openJob() {
    auto job = std::make_shared<Job>(m_settings.sixteenBit);
    const int64_t segment = m_layout.segmentFrames;
    job->firstFrame = std::max<int64_t>(0, m_nextJob * segment - m_layout.warmUpFrames);
    job->segmentEnd = (m_nextJob + 1) * segment;
    job->audioEnd = job->segmentEnd + m_layout.overlapFrames + m_layout.lookaheadFrames;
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
    if (current->failed || (next != nullptr && next->failed) || current->result.frames.empty()) {
        return fail("the MP3 encoder failed");
    }
    if (next == nullptr) {
        m_jobs.pop_front();
        return writeFrames(current->result, m_written, current->result.endFrame(), nullptr, 0);
    }
    int64_t join = findJoin(current->result, next->result, m_written, current->segmentEnd,
                            current->segmentEnd + m_layout.overlapFrames);
    if (join < 0) {
        return mergeFront();
    }
    ++m_joins;
    m_jobs.pop_front();
    return writeFrames(current->result, m_written, join, &next->result, join);
}

// No frame of the overlap lets the next instance take over: the first instance goes on
// through the next one's segment instead. Its frames so far come out as they were, since an
// encoder's frames depend only on the audio before them and a little after.
bool ParallelEncoder::mergeFront() {
    std::shared_ptr<Job> current = m_jobs[0];
    std::shared_ptr<Job> next = m_jobs[1];
    const int64_t channels = m_settings.channels;
    auto merged = std::make_shared<Job>(m_settings.sixteenBit);
    merged->firstFrame = current->firstFrame;
    merged->segmentEnd = next->segmentEnd;
    merged->audioEnd = next->audioEnd;
    merged->last = next->last;
    merged->audio = std::move(current->audio);
    size_t skip =
        static_cast<size_t>((current->audioEnd - next->firstFrame) * m_frameSamples * channels);
    if (skip < next->audio.size()) {
        merged->audio.append(next->audio, skip);
    }
    if (!encodeJob(*merged)) {
        return fail("the MP3 encoder failed");
    }
    // What was already written of the first instance must be what the longer one made.
    const EncodedSegment& before = current->result;
    const EncodedSegment& after = merged->result;
    int64_t check = std::min(current->segmentEnd, after.endFrame());
    if (m_written < before.firstFrame || check <= m_written ||
        std::memcmp(&before.bytes[before.frame(m_written).offset],
                    &after.bytes[after.frame(m_written).offset],
                    before.frame(check).offset - before.frame(m_written).offset) != 0) {
        return fail("the MP3 encoder's segments do not join");
    }
    ++m_merges;
    m_jobs.pop_front();
    m_jobs.front() = merged;
    merged->done = true;
    return true;
}

bool ParallelEncoder::finish() {
    if (m_failed) {
        return false;
    }
    // The last job holding audio of its own segment ends the stream; one opened for warm-up
    // only is dropped, and so is one after a job that did not fill.
    while (m_jobs.size() > 1 &&
           static_cast<int64_t>(m_jobs[m_jobs.size() - 2]->audio.size()) <
               (m_jobs[m_jobs.size() - 2]->audioEnd - m_jobs[m_jobs.size() - 2]->firstFrame) *
                   m_frameSamples * m_settings.channels) {
        m_jobs.pop_back();
    }
    if (m_jobs.empty()) {
        return fail("no audio");
    }
    std::shared_ptr<Job> last = m_jobs.back();
    last->last = true;
    if (static_cast<int64_t>(last->audio.size()) <
        (last->audioEnd - last->firstFrame) * m_frameSamples * m_settings.channels) {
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
