#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/encode/parallel_encoder.h"

namespace tembrel::test {

// The input held in memory, read from any position as a file would be; for the encoder's
// tests and the joins benchmark.
class MemoryReader : public SegmentReader {
  public:
    MemoryReader(const std::vector<float>& samples, int channels)
        : m_samples(samples), m_channels(channels) {}
    bool read(int64_t at, int64_t frames, float* into) override {
        if (at < 0 || static_cast<size_t>((at + frames) * m_channels) > m_samples.size()) {
            return false;
        }
        std::copy_n(m_samples.begin() + at * m_channels, frames * m_channels, into);
        return true;
    }
    int error() const override { return 0; }

  private:
    const std::vector<float>& m_samples;
    int m_channels;
};

}  // namespace tembrel::test
