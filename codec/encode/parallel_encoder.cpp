#include "codec/encode/parallel_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/encode/lame_setup.h"
#include "codec/encode/lame_tag.h"

namespace tembrel {

namespace {

constexpr int64_t kChunkFrames = 4096;
// How far an instance goes on at a time into the next segment's audio while no frame joins.
constexpr int64_t kExtendFrames = 4;
// The encoded bytes the segments in flight may hold, whatever the number of threads.
constexpr size_t kOutputBudgetBytes = size_t{24} << 20;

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
LameInstance newInstance(const Mp3StreamSettings& settings, bool infoFrame) {
    LameInstance lame = configureLame({settings.channels, settings.rate, settings.rate,
                                       settings.bitrate, settings.quality, infoFrame});
    if (lame && lame_init_params(lame.get()) < 0) {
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
    // the instance goes on into the rest where they do not join.
    // Each new instance costs its warm-up and overlap encoded twice, about 22 frames' work: in
    // segments of 3072 frames (80 s at 44.1 kHz) that is under 1% of one encoder's, while a
    // 4-minute track still makes three segments for three threads. The instances read their
    // own audio, so only the segments' encoded bytes are held.
    layout.segmentFrames = 3072;
    layout.warmUpFrames = 21;
    layout.overlapFrames = 16;
    layout.eagerOverlapFrames = 2;
    layout.lookaheadFrames = 3;
    // On real music the overlap offers no join about once in fifteen: the new instance, started
    // empty, spends a little less than the running one for a while and reaches back a few
    // bytes further than the running one leaves free (1 to 97 on the music measured). Moving its
    // main data later by those bytes joins over half of them within the overlap, a later frame the
    // others (the latest 56 frames past the boundary). The search goes on through the next
    // segment: a merge is left for audio where no frame of a whole segment joins.
    layout.searchFrames = layout.segmentFrames;
    return layout;
}

size_t maxFrameBytes(const Mp3StreamSettings& settings) {
    // A Layer III frame holds frameSamples / 8 bytes per bit/s of its bitrate, one more padded.
    return static_cast<size_t>(frameSamples(settings) / 8 * settings.bitrate * 1000 /
                               settings.rate) +
           1;
}

int64_t frameSamples(const Mp3StreamSettings& settings) {
    // MPEG-1 frames hold 1152 samples, MPEG-2 and 2.5 (below 32 kHz) 576.
    return settings.rate >= 32000 ? 1152 : 576;
}

bool worthSegmenting(const Mp3StreamSettings& settings, const SegmentLayout& layout,
                     int64_t sampleFrames) {
    return sampleFrames >= 2 * layout.segmentFrames * frameSamples(settings);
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

MainDataMove findMovedJoin(const EncodedSegment& current, const EncodedSegment& next, int64_t since,
                           int64_t from, int64_t to) {
    from = std::max({from, since + 1, current.firstFrame + 1, next.firstFrame});
    to = std::min({to, current.endFrame(), next.endFrame()});
    MainDataMove move;
    for (int64_t j = from; j < to; ++j) {
        const Mp3Frame& at = current.frame(j);
        // What current leaves unused before frame j, of frames not yet written.
        int64_t room = std::min(at.dataAreaAt - current.frame(j - 1).dataEnd(),
                                at.dataAreaAt - current.frame(since).dataAreaAt);
        if (room < 0) {
            continue;
        }
        int64_t limit = next.frame(j).dataAreaAt - room;  // where next's data may start
        move.starts.clear();
        for (int64_t k = j; k < next.endFrame(); ++k) {
            const Mp3Frame& f = next.frame(k);
            if (f.dataStart() >= limit) {
                move.join = j;
                return move;
            }
            // No CRC covers the side information moved frames are rewritten in.
            if (limit + f.mainDataBytes > f.dataAreaAt + f.dataAreaSize() ||
                (next.bytes[f.offset + 1] & 1) == 0) {
                break;
            }
            move.starts.push_back(limit);
            limit += f.mainDataBytes;
        }
    }
    move.starts.clear();
    return move;
}

void moveMainData(EncodedSegment& next, const MainDataMove& move) {
    if (move.starts.empty()) {
        return;
    }
    const int64_t first = move.join;
    const int64_t last = first + static_cast<int64_t>(move.starts.size()) - 1;
    std::vector<unsigned char> data;
    std::vector<size_t> sizes;
    for (int64_t k = first; k <= last; ++k) {
        const Mp3Frame& f = next.frame(k);
        forMainData(next.bytes.data(), next.frames, f.dataStart(), f.dataEnd(),
                    [&](const unsigned char* at, size_t count) {
                        data.insert(data.end(), at, at + count);
                    });
        sizes.push_back(static_cast<size_t>(f.mainDataBytes));
    }
    // What the moved data leaves is ancillary data, zeroed as at a join.
    forMainData(next.bytes.data(), next.frames, next.frame(first).dataStart(),
                move.starts.back() + next.frame(last).mainDataBytes,
                [](unsigned char* at, size_t count) { std::memset(at, 0, count); });
    size_t copied = 0;
    for (int64_t k = first; k <= last; ++k) {
        Mp3Frame& f = next.frames[static_cast<size_t>(k - next.firstFrame)];
        const int64_t start = move.starts[static_cast<size_t>(k - first)];
        const size_t size = sizes[static_cast<size_t>(k - first)];
        forMainData(next.bytes.data(), next.frames, start, start + static_cast<int64_t>(size),
                    [&](unsigned char* at, size_t count) {
                        std::memcpy(at, data.data() + copied, count);
                        copied += count;
                    });
        f.mainDataBegin = static_cast<int>(f.dataAreaAt - start);
        setMainDataBegin(next.bytes.data() + f.offset, f.mainDataBegin);
    }
}

struct ParallelEncoder::Job {
    int64_t firstFrame = 0;  // of the audio and of the instance's output
    int64_t segmentEnd = 0;  // the frame where the next segment starts
    int64_t audioEnd = 0;    // in frames: the audio this job is to have
    int64_t heldEnd = 0;     // the sample frame of the stream where its audio ends
    bool done = false;
    bool failed = false;
    int inputError = 0;  // of a failed read; -1 where the audio was not all there
    // Kept once its audio is encoded: it may go on into the next segment's audio.
    LameInstance encoder;
    int64_t fedEnd = 0;  // the sample frame of the stream up to which the instance has audio
    EncodedSegment result;
};

ParallelEncoder::ParallelEncoder(const Mp3StreamSettings& settings, const SegmentLayout& layout,
                                 int threads, OutputSink& sink, SegmentReaders readers)
    : m_settings(settings),
      m_layout(layout),
      m_frameSamples(frameSamples(settings)),
      m_sink(sink),
      m_readers(std::move(readers)) {
    threads = std::max(1, threads);
    const size_t jobBytes = static_cast<size_t>(layout.segmentFrames + layout.warmUpFrames +
                                                layout.overlapFrames + layout.lookaheadFrames + 8) *
                            (maxFrameBytes(settings) + sizeof(Mp3Frame));
    // One job is being written while the others encode; one more keeps the pool busy while the
    // writer waits for the job after it.
    m_maxJobs =
        std::clamp<size_t>(kOutputBudgetBytes / jobBytes, 2, static_cast<size_t>(threads) + 2);
    // No more threads than jobs in flight: each keeps a reader of the input, and more would
    // only wait.
    threads = std::min(threads, static_cast<int>(m_maxJobs));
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

bool ParallelEncoder::failedJob(const Job& job) {
    if (job.inputError != 0) {
        m_inputError = job.inputError;
        return fail("");
    }
    return fail("the MP3 encoder failed");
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
    std::unique_ptr<SegmentReader> reader;  // this thread's, made for its first job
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
        pool::Token token = pool::takeToken(m_pool);
        bool ok = encodeJob(*job, reader);
        token = pool::Token();
        {
            std::lock_guard lock(m_mutex);
            job->failed = !ok;
            job->done = true;
        }
        m_done.notify_all();
    }
}

bool ParallelEncoder::encodeJob(Job& job, std::unique_ptr<SegmentReader>& reader) const {
    if (!reader) {
        reader = m_readers();
        if (!reader) {
            job.inputError = -1;
            return false;
        }
    }
    return feed(job, *reader, job.firstFrame * m_frameSamples, job.heldEnd);
}

SegmentReader* ParallelEncoder::ownReader() {
    if (!m_ownReader) {
        m_ownReader = m_readers();
    }
    return m_ownReader.get();
}

bool ParallelEncoder::feed(Job& job, SegmentReader& reader, int64_t from, int64_t to) const {
    if (!job.encoder) {
        job.encoder = newInstance(m_settings, false);
        if (!job.encoder) {
            return false;
        }
        job.result.firstFrame = job.firstFrame;
    }
    lame_global_flags* lame = job.encoder.get();
    const int64_t channels = m_settings.channels;
    const bool sixteenBit = m_settings.sixteenBit;
    std::vector<float> pcm(sixteenBit ? 0 : static_cast<size_t>(kChunkFrames * channels));
    std::vector<short> pcm16(sixteenBit ? static_cast<size_t>(kChunkFrames * channels) : 0);
    std::vector<unsigned char>& out = job.result.bytes;
    std::vector<unsigned char> mp3(static_cast<size_t>(kChunkFrames * 5 / 4 + 7200));
    for (int64_t at = from; at < to; at += kChunkFrames) {
        int count = static_cast<int>(std::min(kChunkFrames, to - at));
        if (!(sixteenBit ? reader.read16(at, count, pcm16.data())
                         : reader.read(at, count, pcm.data()))) {
            job.inputError = reader.error() != 0 ? reader.error() : -1;
            return false;
        }
        const int outSize = static_cast<int>(mp3.size());
        int n = sixteenBit ? encodeInterleaved(lame, static_cast<int>(channels), pcm16.data(),
                                               count, mp3.data(), outSize)
                           : encodeInterleaved(lame, static_cast<int>(channels), pcm.data(), count,
                                               mp3.data(), outSize);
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

void ParallelEncoder::openJob(int64_t heldEnd) {
    auto job = std::make_shared<Job>();
    const int64_t segment = m_layout.segmentFrames;
    job->firstFrame = std::max<int64_t>(0, m_nextJob * segment - m_layout.warmUpFrames);
    job->segmentEnd = (m_nextJob + 1) * segment;
    job->audioEnd = job->segmentEnd + eagerOverlap() + m_layout.lookaheadFrames;
    job->heldEnd = std::min(heldEnd, job->audioEnd * m_frameSamples);
    // A written job's buffer, as large: no new pages, and no memory left behind in the
    // workers' heaps.
    if (!m_spareBytes.empty()) {
        job->result.bytes = std::move(m_spareBytes.back());
        m_spareBytes.pop_back();
    }
    job->result.bytes.reserve(
        static_cast<size_t>(job->audioEnd - job->firstFrame + m_layout.overlapFrames + 8) *
        maxFrameBytes(m_settings));
    ++m_nextJob;
    m_jobs.push_back(job);
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool ParallelEncoder::advance(int64_t frames) {
    if (m_failed) {
        return false;
    }
    m_samples += frames;
    const int64_t ahead = eagerOverlap() + m_layout.lookaheadFrames;
    while (((m_nextJob + 1) * m_layout.segmentFrames + ahead) * m_frameSamples <= m_samples) {
        while (m_jobs.size() >= m_maxJobs) {
            if (!joinFront()) {
                return false;
            }
        }
        openJob(m_samples);
    }
    return true;
}

bool ParallelEncoder::writeFrames(EncodedSegment& segment, int64_t from, int64_t to,
                                  const EncodedSegment* next, int64_t join) {
    const size_t begin = segment.frame(from).offset;
    const size_t end =
        to == segment.endFrame()
            ? segment.frames.back().offset + static_cast<size_t>(segment.frames.back().size)
            : segment.frame(to).offset;
    // In place: the segment is done with once written.
    unsigned char* const bytes = segment.bytes.data() + begin;
    const size_t size = end - begin;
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
        unsigned char* base = segment.bytes.data();
        forMainData(base, segment.frames, segment.frame(join - 1).dataEnd(), areaEnd - reach,
                    [](unsigned char* at, size_t count) { std::memset(at, 0, count); });
        size_t copied = 0;
        forMainData(base, segment.frames, areaEnd - reach, areaEnd,
                    [&](unsigned char* at, size_t count) {
                        std::memcpy(at, reservoir.data() + copied, count);
                        copied += count;
                    });
    }
    m_audioCrc = lameTagCrc(bytes, size, m_audioCrc);
    m_audioBytes += size;
    m_written = to;
    if (!m_sink.write(bytes, size)) {
        return fail("");
    }
    segment.bytes.clear();
    if (m_spareBytes.size() < m_maxJobs) {
        m_spareBytes.push_back(std::move(segment.bytes));
    }
    if (m_progress) {
        m_progress(std::min(m_samples, m_written * m_frameSamples));
    }
    return true;
}

bool ParallelEncoder::joinFront() {
    std::shared_ptr<Job> current = m_jobs.front();
    std::shared_ptr<Job> next = m_jobs.size() > 1 ? m_jobs[1] : nullptr;
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return current->done && (next == nullptr || next->done); });
    }
    if (current->failed || (next != nullptr && next->failed)) {
        return failedJob(current->inputError != 0 || next == nullptr ? *current : *next);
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
    // the same join at every thread count. First the overlap, as it is; where none of its
    // frames joins, from the segment's end again, the next instance's main data moved where it
    // must, and on into the next segment.
    const int64_t overlapEnd = current->segmentEnd + m_layout.overlapFrames;
    const int64_t searchEnd =
        std::min(next->segmentEnd,
                 current->segmentEnd + std::max(m_layout.searchFrames, m_layout.overlapFrames));
    const int64_t nextHeld = next->heldEnd;
    bool moving = false;
    int64_t from = current->segmentEnd;
    for (;;) {
        const int64_t end = moving ? searchEnd : overlapEnd;
        int64_t to = std::min(end, current->result.endFrame());
        int64_t join = -1;
        if (moving) {
            MainDataMove move = findMovedJoin(current->result, next->result, m_written, from, to);
            moveMainData(next->result, move);
            m_moves += move.starts.empty() ? 0 : 1;
            join = move.join;
        } else {
            join = findJoin(current->result, next->result, m_written, from, to);
        }
        if (join >= 0) {
            ++m_joins;
            m_jobs.pop_front();
            return writeFrames(current->result, m_written, join, &next->result, join);
        }
        if (!moving && to >= end) {
            ++m_fallbacks;
            if (m_layout.searchFrames > 0) {
                moving = true;
                from = current->segmentEnd;
                continue;
            }
        }
        if (to >= end || current->fedEnd >= nextHeld) {
            return mergeFront(*current, *next);
        }
        from = std::max(from, to);
        int64_t more = std::min(nextHeld, current->fedEnd + kExtendFrames * m_frameSamples);
        m_writerSamples += more - current->fedEnd;
        if (!ownReader() || !feed(*current, *ownReader(), current->fedEnd, more)) {
            return failedJob(*current);
        }
    }
}

// No frame of the search lets the next instance take over: the first instance goes on
// through the next one's segment instead, and takes its place.
bool ParallelEncoder::mergeFront(Job& current, const Job& next) {
    const int64_t nextHeld = next.heldEnd;
    m_writerSamples += std::max<int64_t>(0, nextHeld - current.fedEnd);
    if (current.fedEnd < nextHeld &&
        (!ownReader() || !feed(current, *ownReader(), current.fedEnd, nextHeld))) {
        return failedJob(current);
    }
    current.segmentEnd = next.segmentEnd;
    current.audioEnd = next.audioEnd;
    current.heldEnd = next.heldEnd;
    ++m_merges;
    m_jobs.erase(m_jobs.begin() + 1);
    return true;
}

bool ParallelEncoder::finish() {
    if (m_failed) {
        return false;
    }
    // The rest of the audio, past the last whole segment's lookahead, ends the stream: a job
    // with its own warm-up, which starts before the end of the audio given to the one before.
    if (m_samples == 0) {
        return fail("no audio");
    }
    while (m_jobs.size() >= m_maxJobs) {
        if (!joinFront()) {
            return false;
        }
    }
    openJob(m_samples);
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
