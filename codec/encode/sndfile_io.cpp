/*
 * Two callback tables let libsndfile read, seek and write through an InputFile or an OutputSink.
 * They hold no state of their own: each call finds its file through the user data. Reads patch the
 * listed size fields in the caller's buffer only.
 */
#include "codec/encode/sndfile_io.h"

#include <cstdio>

#include "codec/input_file.h"
#include "codec/output/output_sink.h"

namespace tembrel {

namespace {

InputFile& in(void* data) {
    return *static_cast<SndfileInput*>(data)->file;
}

sf_count_t readInput(void* ptr, sf_count_t count, void* data) {
    const SndfileInput& input = *static_cast<SndfileInput*>(data);
    // Taken before the read moves it: the patch below needs the file offset of bytes[0].
    int64_t from = input.file->position();
    ssize_t n = input.file->read(ptr, static_cast<size_t>(count));
    if (n <= 0) {
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(ptr);
    // A field may straddle two reads, so each byte is tested alone: with field 40, a read of bytes
    // 0 to 41 patches 40 and 41, the next one 42 and 43.
    for (int64_t field : input.sizesUpToTheEnd) {
        for (int64_t at = field; at < field + 4; ++at) {
            if (at >= from && at < from + n) {
                bytes[at - from] = 0xFF;
            }
        }
    }
    return n;
}
OutputSink& out(void* data) {
    return *static_cast<OutputSink*>(data);
}

SF_VIRTUAL_IO g_input = {
    [](void* data) -> sf_count_t { return in(data).size(); },
    [](sf_count_t offset, int whence, void* data) -> sf_count_t {
        return in(data).seek(offset, whence);
    },
    readInput,
    [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
    [](void* data) -> sf_count_t { return in(data).position(); },
};

SF_VIRTUAL_IO g_output = {
    [](void* data) -> sf_count_t { return out(data).length(); },
    [](sf_count_t offset, int whence, void* data) -> sf_count_t {
        return out(data).seek(offset, whence);
    },
    [](void* ptr, sf_count_t count, void* data) -> sf_count_t {
        OutputSink& sink = out(data);
        ssize_t n = sink.readAt(ptr, static_cast<size_t>(count), sink.position());
        if (n <= 0) {
            return 0;
        }
        // Moves on by the n bytes got, not by count, so that a short read continues at the right
        // place.
        sink.seek(n, SEEK_CUR);
        return n;
    },
    [](const void* ptr, sf_count_t count, void* data) -> sf_count_t {
        return out(data).write(ptr, static_cast<size_t>(count)) ? count : 0;
    },
    [](void* data) -> sf_count_t { return out(data).position(); },
};

}  // namespace

SF_VIRTUAL_IO* inputVirtualIo() {
    return &g_input;
}
SF_VIRTUAL_IO* outputVirtualIo() {
    return &g_output;
}

}  // namespace tembrel
