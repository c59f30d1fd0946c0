#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct soxr;

namespace tembrel {

// Converts interleaved audio from one sample rate to another (libsoxr, high quality), frames
// in, frames out, as the stream goes. The decoder uses it for a part of a stream in another
// rate than the first; the encoder can use it for inputs below the lowest MP3 rate.
class Resampler {
  public:
    enum class Samples { Int16, Float32 };

    // Null, with the library's reason in error, when libsoxr refuses the rates.
    static std::unique_ptr<Resampler> create(double inRate, double outRate, int channels,
                                             Samples samples, const char** error = nullptr);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    double inRate() const { return m_inRate; }
    int channels() const { return m_channels; }

    // Appends to out what frames of input give; out's sample type must be the one created
    // with. False on a library error.
    bool process(const short* in, size_t frames, std::vector<short>& out);
    bool process(const float* in, size_t frames, std::vector<float>& out);
    // The input ended: appends what the filter still holds.
    bool flush(std::vector<short>& out);
    bool flush(std::vector<float>& out);

  private:
    Resampler(soxr* handle, double inRate, double outRate, int channels, Samples samples);
    template <typename Sample>
    bool run(const Sample* in, size_t frames, std::vector<Sample>& out);

    struct Deleter {
        void operator()(soxr* handle) const;
    };
    std::unique_ptr<soxr, Deleter> m_handle;
    double m_inRate;
    double m_outRate;
    int m_channels;
    Samples m_samples;
};

}  // namespace tembrel
