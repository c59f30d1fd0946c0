#include "codec/encode/wav_encoder.h"

#include <lame/lame.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "codec/encode/downmix.h"
#include "codec/encode/header_watchdog.h"
#include "codec/encode/info_frame.h"
#include "codec/encode/lame_setup.h"
#include "codec/encode/parallel_encoder.h"
#include "codec/encode/sndfile_io.h"
#include "codec/encode/wav_length.h"
#include "codec/output/output_sink.h"
#include "codec/tags/tags.h"

namespace tembrel {

namespace {

constexpr sf_count_t kChunkFrames = 4096;
// The lowest rate MP3 carries; lower ones are encoded at it, as other encoders do.
constexpr int kLowestMp3Rate = 8000;

bool isFloat(int format) {
    int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

// Float files may hold NaN, infinities or values far out of range, on which LAME's
// psychoacoustic model aborts; a PCM decode of the result would clip them anyway.
void sanitize(float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        float v = samples[i];
        samples[i] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
}

// Subtypes of 16 bits or fewer, which libsndfile reads into 16-bit integers as they are, and
// libmp3lame takes so (as the lame tool gives them); wider ones and floats go in as floats.
bool readsAsSixteenBit(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
        case SF_FORMAT_GSM610:
            return true;
        default:
            return false;
    }
}

bool isMpeg(int format) {
    int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_MPEG_LAYER_I || sub == SF_FORMAT_MPEG_LAYER_II ||
           sub == SF_FORMAT_MPEG_LAYER_III;
}

bool isMp3Rate(int rate) {
    static constexpr std::array<int, 9> rates{8000,  11025, 12000, 16000, 22050,
                                              24000, 32000, 44100, 48000};
    for (int r : rates) {
        if (r == rate) {
            return true;
        }
    }
    return false;
}

// Uncompressed samples, which libsndfile seeks to exactly, in the containers that hold them
// plainly: a segment's audio is read again from its own position.
bool seeksExactly(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_AU:
        case SF_FORMAT_CAF:
            break;
        default:
            return false;
    }
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return true;
        default:
            return false;
    }
}

// The bytes of one sample of a format that seeksExactly.
sf_count_t bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 1;
    }
}

// A segment's audio, read through a libsndfile handle of its own over the open input and made
// into what the single encoder is given: sanitised, and mixed down to stereo.
class SndfileSegmentReader : public SegmentReader {
  public:
    // shown: the input as the encoder's own libsndfile handle was shown it.
    static std::unique_ptr<SegmentReader> open(const InputFile& input, const SndfileInput& shown,
                                               const SF_INFO& expected) {
        std::unique_ptr<SndfileSegmentReader> reader(new SndfileSegmentReader);
        reader->m_file = input.sharedReader();
        reader->m_input = shown;
        reader->m_input.file = reader->m_file.get();
        reader->m_input.at = 0;
        reader->m_wav.reset(
            sf_open_virtual(inputVirtualIo(), SFM_READ, &reader->m_info, &reader->m_input));
        const SF_INFO& info = reader->m_info;
        if (!reader->m_wav || info.format != expected.format ||
            info.channels != expected.channels || info.samplerate != expected.samplerate) {
            return nullptr;
        }
        if (info.channels > 2) {
            reader->m_downmix.emplace(reader->m_wav.get(), info.channels);
        }
        return reader;
    }

    bool read(int64_t at, int64_t frames, float* into) override {
        if (at != m_next && sf_seek(m_wav.get(), at, SEEK_SET) != at) {
            m_next = -1;
            return false;
        }
        const int channels = m_info.channels;
        float* to = into;
        if (m_downmix) {
            m_wide.resize(static_cast<size_t>(frames * channels));
            to = m_wide.data();
        }
        if (sf_readf_float(m_wav.get(), to, frames) != frames) {
            m_next = -1;
            return false;
        }
        m_next = at + frames;
        if (isFloat(m_info.format)) {
            sanitize(to, static_cast<size_t>(frames * channels));
        }
        if (m_downmix) {
            m_downmix->apply(to, into, frames);
        }
        return true;
    }

    bool read16(int64_t at, int64_t frames, short* into) override {
        if ((at != m_next && sf_seek(m_wav.get(), at, SEEK_SET) != at) ||
            sf_readf_short(m_wav.get(), into, frames) != frames) {
            m_next = -1;
            return false;
        }
        m_next = at + frames;
        return true;
    }

    int error() const override { return m_file->error(); }

  private:
    SndfileSegmentReader() = default;
    std::unique_ptr<InputFile> m_file;
    SndfileInput m_input;
    SF_INFO m_info{};
    std::unique_ptr<SNDFILE, SndfileCloser> m_wav;
    std::optional<Downmix> m_downmix;
    std::vector<float> m_wide;
    int64_t m_next = 0;
};

class Encoder {
  public:
    Encoder(InputFile& input, int outputFd, const std::string& outputPath,
            const Mp3EncodeOptions& settings, Reporter& reporter)
        : m_input(input),
          m_outputPath(outputPath),
          m_options(settings),
          m_reporter(reporter),
          m_sink(outputFd) {}

    Outcome run();

  private:
    Outcome openInput();
    Outcome setUpLame();
    Outcome writeTag();
    Outcome startSegments();
    Outcome encodeAudio();
    // Encodes one chunk of interleaved samples (in16 where the input is of 16 bits or fewer)
    // into m_mp3; LAME's result, bytes or an error.
    int encodeChunk(float* in, const short* in16, sf_count_t frames);
    void warnIfCutShort();
    Outcome finishStream(int64_t infoFrameAt);
    bool writeMp3(const unsigned char* data, int count);
    Failure inputFailure(const std::string& reason) const { return {m_input.path(), reason}; }
    Failure segmentsFailure() const {
        if (int error = m_segments->inputError(); error != 0) {
            return inputFailure(error > 0 ? readReason(error)
                                          : "the audio changed while it was read");
        }
        return m_segments->error().empty() ? outputFailure()
                                           : Failure{m_outputPath, m_segments->error()};
    }
    Failure outputFailure() const {
        return {m_outputPath, writeReason(m_sink.error() != 0 ? m_sink.error() : EIO)};
    }

    InputFile& m_input;
    std::string m_outputPath;
    Mp3EncodeOptions m_options;
    Reporter& m_reporter;
    OutputSink m_sink;
    SndfileInput m_sndfileInput;
    std::unique_ptr<SNDFILE, SndfileCloser> m_wav;
    SF_INFO m_info{};
    LameInstance m_lame;
    // The samples go to LAME as 16-bit integers (one or two channels of 16 bits or fewer).
    bool m_sixteenBit = false;
    std::vector<unsigned char> m_mp3;
    std::vector<float> m_stereo;  // more than two channels mixed down
    std::optional<Downmix> m_downmix;
    sf_count_t m_chunkFrames = kChunkFrames;
    sf_count_t m_framesRead = 0;
    std::optional<int64_t> m_promisedFrames;
    // Audio past the data chunk's 32-bit size that libsndfile cannot be shown.
    std::optional<WavLength::DataPastItsSize> m_unreadPastItsSize;
    // Where LAME has no room for its info frame.
    std::optional<InfoFrame> m_infoFrame;
    std::unique_ptr<ParallelEncoder> m_segments;  // for a long input
};

Outcome Encoder::openInput() {
    WavLength length = readWavLength(m_input);
    m_promisedFrames = length.promisedFrames;
    m_sndfileInput = sndfileInput(m_input, length);
    if (length.pastItsSize && !length.pastItsSize->readableAsRf64) {
        m_unreadPastItsSize = length.pastItsSize;
    }
    {
        std::optional<HeaderWatchdog> watchdog;
        if (m_options.headerMilliseconds > 0) {
            watchdog.emplace(m_input.path(), "not a WAV file (its header cannot be read)",
                             m_options.headerMilliseconds);
        }
        m_wav.reset(sf_open_virtual(inputVirtualIo(), SFM_READ, &m_info, &m_sndfileInput));
    }
    if (m_input.error() != 0) {
        return inputFailure(readReason(m_input.error()));
    }
    if (!m_wav) {
        return inputFailure(m_input.size() == 0 ? "empty file, not a WAV" : "not a WAV file");
    }
    // Every format that libsndfile reads is taken but MP3, bare or inside a WAV: encoding one
    // again would only lose quality, and a file named .wav holding one is more likely a
    // mistake. Both are told alike, so that neither looks like a damaged WAV.
    if ((m_info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        return inputFailure(
            "not a WAV file but an MP3 (encoding MP3 again would only lose "
            "quality)");
    }
    if (isMpeg(m_info.format)) {
        return inputFailure(
            "a WAV file holding MP3, not PCM (encoding MP3 again would only lose "
            "quality)");
    }
    if (m_info.frames <= 0 || m_info.channels <= 0) {
        return inputFailure("no audio");
    }
    return std::nullopt;
}

Outcome Encoder::setUpLame() {
    LameSettings settings;
    settings.channels = m_info.channels == 1 ? 1 : 2;
    settings.inRate = m_info.samplerate;
    // A rate MP3 carries is kept; one below them all becomes the lowest, and for any other LAME
    // chooses one. LAME resamples.
    if (isMp3Rate(m_info.samplerate)) {
        settings.outRate = m_info.samplerate;
    } else if (m_info.samplerate < kLowestMp3Rate) {
        settings.outRate = kLowestMp3Rate;
    }
    settings.bitrate = m_options.bitrate;
    settings.quality = m_options.quality;
    settings.infoFrame = m_sink.seekable();
    m_lame = configureLame(settings);
    lame_global_flags* lame = m_lame.get();
    if (lame == nullptr) {
        return Failure{m_outputPath, "cannot start the MP3 encoder"};
    }
    m_sixteenBit = m_info.channels <= 2 && readsAsSixteenBit(m_info.format);
    for (const std::string& cut : Tags::fromSndfile(m_wav.get(), m_input).writeTo(lame)) {
        m_reporter.warning(m_input.path(), cut);
    }
    if (lame_init_params(lame) < 0) {
        return inputFailure("cannot encode " + std::to_string(m_info.samplerate) + " Hz audio at " +
                            std::to_string(m_options.bitrate) + " kbit/s");
    }
    InfoFrame::Stream stream{
        lame_get_out_samplerate(lame), lame_get_mode(lame) == MONO,
        lame_get_brate(lame),          100 - 10 * lame_get_VBR_q(lame) - lame_get_quality(lame),
        lame_get_lowpassfreq(lame),    lame_get_ATHtype(lame)};
    if (m_sink.seekable() && InfoFrame::needed(stream)) {
        m_infoFrame.emplace(stream);
    }
    // Where MP3 has no frame of this bitrate at the rate, LAME takes the nearest one it has.
    if (lame_get_brate(lame) != m_options.bitrate) {
        m_reporter.warning(m_input.path(),
                           std::to_string(m_options.bitrate) + " kbit/s is not possible at " +
                               std::to_string(lame_get_out_samplerate(lame)) + " Hz; using " +
                               std::to_string(lame_get_brate(lame)) + " kbit/s");
    }
    return std::nullopt;
}

bool Encoder::writeMp3(const unsigned char* data, int count) {
    if (count < 0) {
        return false;
    }
    if (m_infoFrame) {
        m_infoFrame->addAudio(data, static_cast<size_t>(count));
    }
    return m_sink.write(data, static_cast<size_t>(count));
}

Outcome Encoder::writeTag() {
    lame_global_flags* lame = m_lame.get();
    size_t tagSize = lame_get_id3v2_tag(lame, nullptr, 0);
    std::vector<unsigned char> tag(tagSize);
    if (tagSize > 0 && (lame_get_id3v2_tag(lame, tag.data(), tag.size()) != tagSize ||
                        !m_sink.write(tag.data(), tag.size()))) {
        return outputFailure();
    }
    return std::nullopt;
}

// A long input at a rate MP3 carries goes to several encoder instances; LAME resampling would
// move the frames off the input's grid of segments. Not at the bitrates where our own info
// frame stands first: the joined stream's info frame is LAME's, completed at the end.
Outcome Encoder::startSegments() {
    lame_global_flags* lame = m_lame.get();
    Mp3StreamSettings settings{lame_get_num_channels(lame), m_info.samplerate, lame_get_brate(lame),
                               m_options.quality, m_sixteenBit};
    SegmentLayout layout = segmentLayout(settings);
    if (lame_get_out_samplerate(lame) != m_info.samplerate || !seeksExactly(m_info.format) ||
        !worthSegmenting(settings, layout,
                         std::max<int64_t>(m_info.frames, m_promisedFrames.value_or(0)))) {
        return std::nullopt;
    }
    // The single encoder's info frame (if any), with the joined stream's counts written in at
    // the end.
    // None into a stream (a pipe), which cannot take it back at the end.
    std::vector<unsigned char> info =
        m_sink.seekable() ? infoFrameFor(settings) : std::vector<unsigned char>{};
    SegmentReaders readers = [this, shown = m_sndfileInput, info = m_info] {
        return SndfileSegmentReader::open(m_input, shown, info);
    };
    m_segments = std::make_unique<ParallelEncoder>(settings, layout, m_options.threads, m_sink,
                                                   std::move(readers));
    m_segments->takeTokensFrom(m_options.pool);
    m_segments->onProgress(
        [this](int64_t written) { m_reporter.progress(written, m_info.frames); });
    if (!m_segments->start(std::move(info), lame_get_encoder_delay(lame))) {
        return segmentsFailure();
    }
    return std::nullopt;
}

int Encoder::encodeChunk(float* in, const short* in16, sf_count_t frames) {
    lame_global_flags* lame = m_lame.get();
    if (m_segments) {
        // The instances read their audio themselves once it has been read here in order.
        return m_segments->advance(frames) ? 0 : -1;
    }
    const int outSize = static_cast<int>(m_mp3.size());
    const int channels = m_info.channels == 1 ? 1 : 2;
    if (m_sixteenBit) {
        return encodeInterleaved(lame, channels, in16, static_cast<int>(frames), m_mp3.data(),
                                 outSize);
    }
    if (isFloat(m_info.format)) {
        sanitize(in, static_cast<size_t>(frames * m_info.channels));
    }
    const float* pcm = in;
    if (m_downmix) {
        m_downmix->apply(in, m_stereo.data(), frames);
        pcm = m_stereo.data();
    }
    return encodeInterleaved(lame, channels, pcm, static_cast<int>(frames), m_mp3.data(), outSize);
}

Outcome Encoder::encodeAudio() {
    const int channels = m_info.channels;
    // Upsampling, LAME encodes more samples than it is given: the chunks shrink so that what
    // they become stays near kChunkFrames.
    const int64_t inRate = m_info.samplerate;
    const int64_t outRate = lame_get_out_samplerate(m_lame.get());
    int64_t outFrames = kChunkFrames;
    if (outRate > inRate) {
        m_chunkFrames = std::max<sf_count_t>(1, kChunkFrames * inRate / outRate);
        outFrames = (m_chunkFrames * outRate + inRate - 1) / inRate;
    }
    const bool floats = !m_segments && !m_sixteenBit;
    std::vector<float> in(floats ? static_cast<size_t>(m_chunkFrames * channels) : 0);
    std::vector<short> in16(
        !m_segments && m_sixteenBit ? static_cast<size_t>(m_chunkFrames * channels) : 0);
    if (channels > 2) {
        m_stereo.resize(static_cast<size_t>(m_chunkFrames * 2));
        m_downmix.emplace(m_wav.get(), channels);
    }
    // LAME's own bound for the MP3 bytes that one call may return: 1.25 times the samples it
    // encodes plus 7200 bytes; a frame more for what its resampler holds back.
    m_mp3.resize(static_cast<size_t>((outFrames + 1152) * 5 / 4 + 7200));
    // Segments read their samples themselves: here the audio is only read through in order,
    // as bytes, for its length and for the errors of reading it; in pieces large enough that
    // the input reads them straight into place, without a copy.
    const sf_count_t rawFrame = m_segments ? channels * bytesPerSample(m_info.format) : 1;
    const sf_count_t rawFrames = (sf_count_t{256} * 1024 + rawFrame - 1) / rawFrame;
    std::vector<unsigned char> raw(m_segments ? static_cast<size_t>(rawFrames * rawFrame) : 0);
    for (;;) {
        sf_count_t frames =
            m_segments     ? sf_read_raw(m_wav.get(), raw.data(), rawFrames * rawFrame) / rawFrame
            : m_sixteenBit ? sf_readf_short(m_wav.get(), in16.data(), m_chunkFrames)
                           : sf_readf_float(m_wav.get(), in.data(), m_chunkFrames);
        if (frames <= 0) {
            break;
        }
        m_framesRead += frames;
        int n = encodeChunk(in.data(), in16.data(), frames);
        if (n < 0 && m_segments) {
            return segmentsFailure();
        }
        if (n < 0) {
            return Failure{m_outputPath, "the MP3 encoder failed (" + std::to_string(n) + ")"};
        }
        if (!writeMp3(m_mp3.data(), n)) {
            return outputFailure();
        }
        if (!m_segments) {
            m_reporter.progress(m_input.position(), m_input.size());
        }
    }
    if (m_input.error() != 0) {
        return inputFailure(readReason(m_input.error()));
    }
    if (m_framesRead == 0) {
        return inputFailure("no audio");
    }
    return std::nullopt;
}

void Encoder::warnIfCutShort() {
    if (const auto& past = m_unreadPastItsSize) {
        const std::string of = past->frames ? " of " + std::to_string(*past->frames) : "";
        m_reporter.warning(m_input.path(),
                           (past->wrapped ? "the data size of a WAV over 4 GiB wrapped: "
                                          : "the length of this WAV is not in its header: ") +
                               std::to_string(m_framesRead) + of + " frames read");
        return;
    }
    sf_count_t claimed = std::max<sf_count_t>(m_info.frames, m_promisedFrames.value_or(0));
    if (m_framesRead < claimed) {
        m_reporter.warning(m_input.path(),
                           "the audio data ends early: " + std::to_string(m_framesRead) + " of " +
                               std::to_string(claimed) + " frames present (file cut short?)");
    }
}

Outcome Encoder::finishStream(int64_t infoFrameAt) {
    lame_global_flags* lame = m_lame.get();
    if (m_segments) {
        if (!m_segments->finish()) {
            return segmentsFailure();
        }
        return m_sink.flush() ? std::nullopt : Outcome{outputFailure()};
    }
    // Upsampling, LAME's resampler holds input frames back until the flush (about 17 of them,
    // measured at 1 Hz to 8 kHz), each worth many output samples.
    const int64_t inRate = m_info.samplerate;
    const int64_t outRate = lame_get_out_samplerate(lame);
    if (outRate > inRate) {
        constexpr int64_t kHeldBack = 64;
        int64_t outFrames = (kHeldBack * outRate + inRate - 1) / inRate + 4 * 1152;
        m_mp3.resize(std::max(m_mp3.size(), static_cast<size_t>(outFrames * 5 / 4 + 7200)));
    }
    int n = lame_encode_flush(lame, m_mp3.data(), static_cast<int>(m_mp3.size()));
    if (n < 0) {
        return Failure{m_outputPath, "the MP3 encoder failed"};
    }
    if (!writeMp3(m_mp3.data(), n)) {
        return outputFailure();
    }
    if (m_infoFrame) {
        m_infoFrame->setEnd(lame_get_frameNum(lame), lame_get_encoder_delay(lame),
                            lame_get_encoder_padding(lame));
        std::vector<unsigned char> info = m_infoFrame->bytes();
        if (!m_sink.writeAt(info.data(), info.size(), infoFrameAt)) {
            return outputFailure();
        }
    } else {
        size_t infoSize = lame_get_lametag_frame(lame, nullptr, 0);
        std::vector<unsigned char> info(infoSize);
        if (infoSize > 0 && lame_get_lametag_frame(lame, info.data(), info.size()) == infoSize &&
            !m_sink.writeAt(info.data(), info.size(), infoFrameAt)) {
            return outputFailure();
        }
    }
    if (!m_sink.flush()) {
        return outputFailure();
    }
    return std::nullopt;
}

Outcome Encoder::run() {
    if (auto failure = openInput()) {
        return failure;
    }
    if (auto failure = setUpLame()) {
        return failure;
    }
    if (auto failure = writeTag()) {
        return failure;
    }
    // The info frame is the first frame (LAME's, or ours where it has no room); its final counts
    // go there at the end.
    int64_t infoFrameAt = m_sink.position();
    if (m_infoFrame) {
        std::vector<unsigned char> placeholder = m_infoFrame->bytes();
        if (!m_sink.write(placeholder.data(), placeholder.size())) {
            return outputFailure();
        }
    } else if (auto failure = startSegments()) {
        return failure;
    }
    // Not cut into segments, the encode is one piece of work, on this thread.
    pool::Token whole = m_segments ? pool::Token() : pool::takeToken(m_options.pool);
    if (auto failure = encodeAudio()) {
        return failure;
    }
    warnIfCutShort();
    return finishStream(infoFrameAt);
}

}  // namespace

Outcome encodeWav(InputFile& input, int outputFd, const std::string& outputPath,
                  const Mp3EncodeOptions& settings, Reporter& reporter) {
    Encoder encoder(input, outputFd, outputPath, settings, reporter);
    return encoder.run();
}

}  // namespace tembrel
