// Counts what the segment-parallel encoder does at its joins, on a 16-bit or float WAV held in
// memory: the joins, the fallbacks where the overlap offered none (those where the next
// instance's main data moved), the segments merged, and the frames the writing thread encoded.
// Writes the stream it made, the codec's bytes for the same settings, so that a run can be
// checked against the codec's own output.
//
//   joins IN.wav QUALITY BITRATE THREADS OUT.mp3 [SEGMENT_FRAMES]

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codec/encode/parallel_encoder.h"
#include "codec/output/output_sink.h"
#include "tests/codec/memory_reader.h"

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: joins IN.wav QUALITY BITRATE THREADS OUT.mp3 [SEGMENT_FRAMES]\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "joins: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);

    tembrel::Mp3StreamSettings settings{info.channels, info.samplerate, std::atoi(argv[3]),
                                        std::atoi(argv[2])};
    tembrel::SegmentLayout layout = tembrel::segmentLayout(settings);
    if (argc == 7) {
        layout.segmentFrames = std::atoi(argv[6]);
        layout.searchFrames = layout.segmentFrames;
    }
    int fd = ::open(argv[5], O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(argv[5]);
        return 1;
    }
    bool ok = false;
    {
        tembrel::OutputSink sink(fd);
        tembrel::ParallelEncoder encoder(settings, layout, std::atoi(argv[4]), sink, [&] {
            return std::make_unique<tembrel::test::MemoryReader>(samples, info.channels);
        });
        ok = encoder.start(tembrel::infoFrameFor(settings), 576);
        for (int64_t at = 0; ok && at < info.frames; at += 65536) {
            ok = encoder.advance(std::min<int64_t>(65536, info.frames - at));
        }
        ok = ok && encoder.finish() && sink.flush();
        std::printf(
            "joins %lld fallbacks %lld moves %lld merges %lld writer-frames %lld\n",
            static_cast<long long>(encoder.joins()), static_cast<long long>(encoder.fallbacks()),
            static_cast<long long>(encoder.moves()), static_cast<long long>(encoder.merges()),
            static_cast<long long>(encoder.writerFrames()));
    }
    ::close(fd);
    return ok ? 0 : 1;
}
