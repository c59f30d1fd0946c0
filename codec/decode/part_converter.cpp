/*
 * Brings the samples of each stream part into the WAV's format and passes them to the write
 * callback. beginPart sets the current part's format, and write then passes its samples straight
 * on or sends them through convert, which maps channels first and changes the rate second. The
 * resampler lives on between writes and holds back some audio, so drain must run at the end of the
 * stream, and convert runs it itself when the part's rate changes.
 */
#include "codec/decode/part_converter.h"

namespace tembrel {

namespace {

std::string describe(long rate, int channels) {
    return std::to_string(rate) + " Hz " + (channels == 1 ? "mono" : "stereo");
}

bool sameShape(const StreamFormat& a, const StreamFormat& b) {
    return a.rate == b.rate && a.channels == b.channels;
}

// Called only when the channel counts differ, so input that is not mono is read as stereo. The sum
// is formed in int and cannot overflow: 32767 + 32767 gives 65534, halved to 32767.
void mapChannels(const short* in, size_t frames, int inChannels, int outChannels,
                 std::vector<short>& out) {
    out.resize(frames * static_cast<size_t>(outChannels));
    if (inChannels == 1) {
        for (size_t i = 0; i < frames; ++i) {
            out[2 * i] = in[i];
            out[2 * i + 1] = in[i];
        }
    } else {
        for (size_t i = 0; i < frames; ++i) {
            out[i] = static_cast<short>((in[2 * i] + in[2 * i + 1]) / 2);
        }
    }
}

}  // namespace

std::optional<std::string> PartConverter::beginPart(const StreamFormat& format) {
    std::optional<std::string> warning;
    // m_toldChange limits this to one warning per stream, however many parts differ; a return to
    // the WAV's own format gives none.
    if (!sameShape(format, m_part) && !m_toldChange && !sameShape(format, m_wav)) {
        m_toldChange = true;
        warning = "the audio format changes in mid-stream, from " +
                  describe(m_wav.rate, m_wav.channels) + " to " +
                  describe(format.rate, format.channels) + "; all of it is converted to the first";
    }
    m_part = format;
    return warning;
}

PartConverter::Result PartConverter::write(const short* samples, size_t count) {
    // A resampler left from the part before still holds that part's tail, which must be written
    // ahead of these samples. With a 44100 Hz WAV and a part at 48000 Hz, the first write back at
    // 44100 Hz goes through convert, which drains it; later ones pass straight on.
    if (sameShape(m_part, m_wav) && !m_resampler) {
        return m_write(samples, count) ? Result::Done : Result::WriteFailed;
    }
    return convert(samples, count / static_cast<size_t>(m_part.channels));
}

PartConverter::Result PartConverter::convert(const short* audio, size_t frames) {
    const short* samples = audio;
    size_t count = frames * static_cast<size_t>(m_part.channels);
    // Mapping comes before resampling so that the resampler runs at the WAV's channel count, and a
    // change of channels alone can keep it going.
    if (m_part.channels != m_wav.channels) {
        mapChannels(audio, frames, m_part.channels, m_wav.channels, m_mapped);
        samples = m_mapped.data();
        count = m_mapped.size();
    }
    // A part in yet another rate: the filter's tail belongs to the part before.
    if (m_resampler && m_resampler->inRate() != static_cast<double>(m_part.rate)) {
        // drain overwrites m_resampled, but samples points into audio or m_mapped and stays valid.
        if (Result drained = drain(); drained != Result::Done) {
            return drained;
        }
    }
    if (m_part.rate == m_wav.rate) {
        return m_write(samples, count) ? Result::Done : Result::WriteFailed;
    }
    if (!m_resampler) {
        const char* error = nullptr;
        m_resampler =
            Resampler::create(static_cast<double>(m_part.rate), static_cast<double>(m_wav.rate),
                              m_wav.channels, Resampler::Samples::Int16, &error);
        if (!m_resampler) {
            return resampleFailed(std::string("cannot resample: ") + error);
        }
    }
    // process appends, so without the clear the block before would be written again.
    m_resampled.clear();
    if (!m_resampler->process(samples, count / static_cast<size_t>(m_wav.channels), m_resampled)) {
        return resampleFailed("cannot resample");
    }
    return m_write(m_resampled.data(), m_resampled.size()) ? Result::Done : Result::WriteFailed;
}

PartConverter::Result PartConverter::drain() {
    if (!m_resampler) {
        return Result::Done;
    }
    m_resampled.clear();
    bool flushed = m_resampler->flush(m_resampled);
    // Dropped even when the flush failed: after its input has ended it takes no more, and the next
    // part in another rate needs a new one.
    m_resampler.reset();
    if (!flushed) {
        return resampleFailed("cannot resample");
    }
    return m_write(m_resampled.data(), m_resampled.size()) ? Result::Done : Result::WriteFailed;
}

PartConverter::Result PartConverter::resampleFailed(std::string reason) {
    m_resampleError = std::move(reason);
    return Result::ResampleFailed;
}

}  // namespace tembrel
