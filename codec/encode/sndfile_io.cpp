/*
 * Lets libsndfile read an input and write an output through callbacks over the codec's own file
 * objects. The input callbacks share one SndfileInput, whose position counts in the bytes
 * libsndfile is shown, not in the file's; reads translate between the two and patch size fields on
 * the way. That struct has to be filled by sndfileInput before the handle is opened, and it must
 * stay at its address while the handle lives.
 */
#include "codec/encode/sndfile_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codec/byte_order.h"
#include "codec/input_file.h"
#include "codec/output/output_sink.h"

namespace tembrel {

namespace {

SndfileInput& in(void* data) {
    return *static_cast<SndfileInput*>(data);
}

// How much further on the file's bytes stand in what libsndfile is shown.
int64_t shift(const SndfileInput& input) {
    // With the 48-byte RF64 head in place of 12 bytes this is 36, so file byte 12 is shown at 48;
    // with no head it is 0.
    return static_cast<int64_t>(input.head.size()) - input.replaced;
}

sf_count_t inputLength(void* data) {
    return in(data).file->size() + shift(in(data));
}

sf_count_t seekInput(sf_count_t offset, int whence, void* data) {
    SndfileInput& input = in(data);
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        target += input.at;
    } else if (whence == SEEK_END) {
        target += inputLength(data);
    }
    // A refused seek leaves the position as it was.
    if (target < 0) {
        return -1;
    }
    input.at = target;
    return target;
}

sf_count_t readInput(void* ptr, sf_count_t count, void* data) {
    SndfileInput& input = in(data);
    auto* bytes = static_cast<unsigned char*>(ptr);
    sf_count_t done = 0;
    const auto headSize = static_cast<int64_t>(input.head.size());
    if (input.at < headSize && count > 0) {
        done = std::min<sf_count_t>(count, headSize - input.at);
        std::memcpy(bytes, input.head.data() + input.at, static_cast<size_t>(done));
        input.at += done;
    }
    // A request may straddle the head: 100 bytes at 40 take 8 from a 48-byte head, and the rest
    // from file byte 12.
    if (done == count) {
        return done;
    }
    const int64_t from = input.at - shift(input);
    input.file->seek(from, SEEK_SET);
    ssize_t n = input.file->read(bytes + done, static_cast<size_t>(count - done));
    if (n <= 0) {
        return done;
    }
    // Fields are file offsets and may be split between reads: for a field at 40 and a read from
    // 42, only its last two bytes are patched.
    for (int64_t field : input.sizesUpToTheEnd) {
        for (int64_t at = field; at < field + 4; ++at) {
            if (at >= from && at < from + n) {
                bytes[done + at - from] = 0xFF;
            }
        }
    }
    input.at += n;
    return done + n;
}
OutputSink& out(void* data) {
    return *static_cast<OutputSink*>(data);
}

SF_VIRTUAL_IO g_input = {
    inputLength,
    seekInput,
    readInput,
    [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
    [](void* data) -> sf_count_t { return in(data).at; },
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
        // libsndfile expects a read to move the position, here by the bytes actually got.
        sink.seek(n, SEEK_CUR);
        return n;
    },
    [](const void* ptr, sf_count_t count, void* data) -> sf_count_t {
        return out(data).write(ptr, static_cast<size_t>(count)) ? count : 0;
    },
    [](void* data) -> sf_count_t { return out(data).position(); },
};

}  // namespace

SndfileInput sndfileInput(InputFile& file, const WavLength& length) {
    SndfileInput input;
    input.file = &file;
    input.sizesUpToTheEnd = length.streamedZeroSizes;
    if (!length.pastItsSize || !length.pastItsSize->readableAsRf64) {
        return input;
    }
    // "RF64", 0xFFFFFFFF, "WAVE", then a ds64 chunk of the RIFF and data sizes, a frame count
    // libsndfile does not read and an empty table; the file's own chunks follow.
    constexpr int64_t kRiffHead = 12;
    constexpr size_t kDs64 = 8 + 28;
    input.head.assign(kRiffHead + kDs64, 0);
    unsigned char* head = input.head.data();
    std::memcpy(head, "RF64\xFF\xFF\xFF\xFFWAVEds64", 16);
    putLittleEndian32(head + 16, 28);
    // The RIFF size leaves out its own first 8 bytes: the shown length is the file's plus 36, so
    // 28 more than the file's size goes in.
    putLittleEndian64(head + 20, static_cast<uint64_t>(file.size() + kDs64 - 8));
    putLittleEndian64(head + 28, length.pastItsSize->size);
    input.replaced = kRiffHead;
    // At 0xFFFFFFFF the data chunk's 32-bit size defers to the one in ds64.
    input.sizesUpToTheEnd.push_back(length.pastItsSize->sizeFieldAt);
    return input;
}

SF_VIRTUAL_IO* inputVirtualIo() {
    return &g_input;
}
SF_VIRTUAL_IO* outputVirtualIo() {
    return &g_output;
}

}  // namespace tembrel
