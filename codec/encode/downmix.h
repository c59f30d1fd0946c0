#pragma once

#include <sndfile.h>

#include <vector>

namespace tembrel {

// Mixes interleaved frames of more than two channels down to stereo. Each channel goes left,
// right or to both by its position in the file's channel map (without a map: the first two are
// left and right, the others go to both); each side is divided by the sum of its gains so that
// the mix cannot clip.
class Downmix {
  public:
    Downmix(SNDFILE* file, int channels);

    // frames of `m_channels` interleaved samples in, frames of two out.
    void apply(const float* in, float* out, sf_count_t frames) const;

  private:
    int m_channels;
    std::vector<float> m_left;
    std::vector<float> m_right;
};

}  // namespace tembrel
