#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/decode/frame_chain.h"
#include "codec/decode/resampler.h"

namespace tembrel {

// One WAV holds one sample rate and channel count, those of the stream's first part. A later
// part in others (after damage, or where two streams were joined) is brought into them:
// channels mapped (mono to both sides, stereo to the mean of the two), then resampled.
class PartConverter {
  public:
    // Takes interleaved samples in the WAV's format; false when they could not be written.
    using Write = std::function<bool(const short* samples, size_t count)>;
    enum class Result { Done, WriteFailed, ResampleFailed };

    PartConverter(const StreamFormat& wav, Write write)
        : m_wav(wav), m_part(wav), m_write(std::move(write)) {}

    const StreamFormat& wav() const { return m_wav; }
    // The format of the part being decoded.
    const StreamFormat& part() const { return m_part; }

    // The next part is in format. The first time a part's rate or channel count differs from
    // the WAV's, gives the warning to show.
    std::optional<std::string> beginPart(const StreamFormat& format);
    // Interleaved samples of the current part.
    Result write(const short* samples, size_t count);
    // The stream ended: writes what the resampler still holds.
    Result drain();
    // After ResampleFailed: why.
    const std::string& resampleError() const { return m_resampleError; }

  private:
    Result convert(const short* samples, size_t frames);
    Result resampleFailed(std::string reason);

    StreamFormat m_wav;
    StreamFormat m_part;
    Write m_write;
    std::unique_ptr<Resampler> m_resampler;
    std::vector<short> m_mapped;
    std::vector<short> m_resampled;
    bool m_toldChange = false;
    std::string m_resampleError;
};

}  // namespace tembrel
