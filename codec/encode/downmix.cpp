/*
 * Turns a channel layout into two gain tables once and then mixes with them. The constructor asks
 * libsndfile for the channel map, gives each channel a left and a right gain and scales each side
 * by its sum. apply() reads only these tables, so it needs no file and keeps nothing from one
 * block to the next.
 */
#include "codec/encode/downmix.h"

#include <cmath>

namespace tembrel {

namespace {

enum class Side { Left, Right, Both };

// Positions without a side, such as the centre, LFE or an invalid entry, take the default, so that
// they are heard on both sides.
Side sideOf(int position) {
    switch (position) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        case SF_CHANNEL_MAP_SIDE_LEFT:
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return Side::Left;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return Side::Right;
        default:
            return Side::Both;
    }
}

}  // namespace

Downmix::Downmix(SNDFILE* file, int channels)
    : m_channels(channels),
      m_left(static_cast<size_t>(channels)),
      m_right(static_cast<size_t>(channels)) {
    std::vector<int> map(static_cast<size_t>(channels), SF_CHANNEL_MAP_INVALID);
    bool haveMap =
        file != nullptr && sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                      static_cast<int>(map.size() * sizeof(int))) == SF_TRUE;
    // Equal power: 0.707 squared is 0.5, half for each side.
    const float both = static_cast<float>(std::sqrt(0.5));
    float sumLeft = 0;
    float sumRight = 0;
    for (int c = 0; c < channels; ++c) {
        Side side = haveMap ? sideOf(map[static_cast<size_t>(c)])
                            : (c == 0   ? Side::Left
                               : c == 1 ? Side::Right
                                        : Side::Both);
        float left = side == Side::Left ? 1.0f : side == Side::Both ? both : 0.0f;
        float right = side == Side::Right ? 1.0f : side == Side::Both ? both : 0.0f;
        m_left[static_cast<size_t>(c)] = left;
        m_right[static_cast<size_t>(c)] = right;
        sumLeft += left;
        sumRight += right;
    }
    // Six channels without a map sum to 1 + 4 * 0.707 = 3.83 on each side, so a front gain ends as
    // 0.26 and a shared one as 0.18. A side that no channel feeds has the sum 0; dividing by 1
    // then keeps its gains at 0 instead of NaN.
    for (int c = 0; c < channels; ++c) {
        m_left[static_cast<size_t>(c)] /= sumLeft > 0 ? sumLeft : 1.0f;
        m_right[static_cast<size_t>(c)] /= sumRight > 0 ? sumRight : 1.0f;
    }
}

void Downmix::apply(const float* in, float* out, sf_count_t frames) const {
    for (sf_count_t f = 0; f < frames; ++f) {
        const float* frame = in + f * m_channels;
        float left = 0;
        float right = 0;
        for (int c = 0; c < m_channels; ++c) {
            left += frame[c] * m_left[static_cast<size_t>(c)];
            right += frame[c] * m_right[static_cast<size_t>(c)];
        }
        // Written only after the whole input frame is summed.
        out[2 * f] = left;
        out[2 * f + 1] = right;
    }
}

}  // namespace tembrel
