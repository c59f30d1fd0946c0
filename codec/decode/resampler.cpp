/*
 * Runs a libsoxr stream over interleaved audio, appending the result to the caller's vector.
 * create fixes rates, channel count and sample type; process and flush both go through run, where
 * a null input stands for the end of the stream. Call process block by block, then flush once
 * after the last block, as the filter keeps state between calls.
 */
#include "codec/decode/resampler.h"

#include <soxr.h>

#include <cmath>
#include <type_traits>

namespace tembrel {

void Resampler::Deleter::operator()(soxr* handle) const {
    soxr_delete(handle);
}

std::unique_ptr<Resampler> Resampler::create(double inRate, double outRate, int channels,
                                             Samples samples, const char** error) {
    // The same type serves for input and output, both interleaved.
    soxr_datatype_t type = samples == Samples::Int16 ? SOXR_INT16_I : SOXR_FLOAT32_I;
    soxr_io_spec_t io = soxr_io_spec(type, type);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // One thread: the codec runs beside others, one per core.
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t failure = nullptr;
    soxr_t handle = soxr_create(inRate, outRate, static_cast<unsigned>(channels), &failure, &io,
                                &quality, &runtime);
    if (handle == nullptr || failure != nullptr) {
        // The library's reason comes first; the fixed text covers a null handle without one.
        if (error != nullptr) {
            *error = failure != nullptr ? failure : "cannot start the resampler";
        }
        soxr_delete(handle);
        return nullptr;
    }
    return std::unique_ptr<Resampler>(new Resampler(handle, inRate, outRate, channels, samples));
}

Resampler::Resampler(soxr* handle, double inRate, double outRate, int channels, Samples samples)
    : m_handle(handle),
      m_inRate(inRate),
      m_outRate(outRate),
      m_channels(channels),
      m_samples(samples) {}

Resampler::~Resampler() = default;

template <typename Sample>
bool Resampler::run(const Sample* in, size_t frames, std::vector<Sample>& out) {
    constexpr Samples wanted = std::is_same_v<Sample, short> ? Samples::Int16 : Samples::Float32;
    // Sample is chosen at compile time but the soxr stream's type at run time; a mismatch must
    // stop here, or soxr would read the buffer as the wrong type.
    if (m_samples != wanted) {
        return false;
    }
    auto channels = static_cast<size_t>(m_channels);
    // Room for what this input gives at the new rate and some of what the filter held back;
    // the loop goes on while the output fills that room.
    size_t room =
        static_cast<size_t>(std::ceil(static_cast<double>(frames) * m_outRate / m_inRate)) + 256;
    size_t consumed = 0;
    for (;;) {
        size_t before = out.size();
        out.resize(before + room * channels);
        size_t inDone = 0;
        size_t outDone = 0;
        // A null pointer tells soxr that the input has ended, so it gives out what it held back.
        const Sample* from = in != nullptr ? in + consumed * channels : nullptr;
        soxr_error_t failure =
            soxr_process(m_handle.get(), from, in != nullptr ? frames - consumed : 0, &inDone,
                         out.data() + before, room, &outDone);
        // Cut back to what soxr wrote, before the failure check, so that out never keeps the
        // unfilled room.
        out.resize(before + outDone * channels);
        if (failure != nullptr) {
            return false;
        }
        consumed += inDone;
        bool inputLeft = in != nullptr && consumed < frames;
        // At the end the filter is drained until it gives no more.
        bool drainLeft = in == nullptr && outDone > 0;
        // A completely filled room may mean that more output is waiting, so another pass follows
        // even with all input consumed. A flush ends only on a pass that gives nothing.
        if (!inputLeft && !drainLeft && outDone < room) {
            return true;
        }
    }
}

bool Resampler::process(const short* in, size_t frames, std::vector<short>& out) {
    // An empty block returns early because its pointer may be null, which run would take for the
    // end of the stream.
    return frames == 0 || run(in, frames, out);
}

bool Resampler::process(const float* in, size_t frames, std::vector<float>& out) {
    return frames == 0 || run(in, frames, out);
}

bool Resampler::flush(std::vector<short>& out) {
    // The type is spelled out because nullptr gives the template nothing to deduce it from.
    return run<short>(nullptr, 0, out);
}

bool Resampler::flush(std::vector<float>& out) {
    return run<float>(nullptr, 0, out);
}

}  // namespace tembrel
