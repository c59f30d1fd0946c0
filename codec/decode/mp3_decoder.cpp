#include "codec/decode/mp3_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "codec/decode/frame_chain.h"
#include "codec/decode/resampler.h"
#include "codec/decode/wav_writer.h"
#include "codec/output/output_sink.h"
#include "codec/tags/tag_spans.h"
#include "codec/tags/tags.h"

namespace tembrel {

namespace {

// libmpg123 reads the input through this view, which starts at a chosen offset: after a
// damaged stretch the decoder is reopened on the next real frames as if the file began there.
struct InputView {
    InputFile* file;
    int64_t base;
};

ssize_t viewRead(void* handle, void* into, size_t count) {
    auto* view = static_cast<InputView*>(handle);
    return view->file->read(into, count);
}

off_t viewSeek(void* handle, off_t offset, int whence) {
    auto* view = static_cast<InputView*>(handle);
    int64_t target = offset;
    if (whence == SEEK_SET) {
        target += view->base;
    } else if (whence == SEEK_CUR) {
        target += view->file->position();
    } else {
        target += view->file->size();
    }
    if (target < view->base) {
        return -1;
    }
    return view->file->seek(target, SEEK_SET) - view->base;
}

std::string describe(long rate, int channels) {
    return std::to_string(rate) + " Hz " + (channels == 1 ? "mono" : "stereo");
}

// Mono goes to both sides; stereo becomes mono as the mean of the two.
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

uint32_t bigEndian32(const unsigned char* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// Whether an info frame holds a frame count of its own: without one (a count of 0, or its flag
// unset) libmpg123 still gives a length, but one estimated from the file size.
bool statesFrameCount(const std::vector<unsigned char>& frame) {
    if (frame.size() < 4) {
        return false;
    }
    bool mpeg1 = (frame[1] & 0x18) == 0x18;
    bool mono = (frame[3] & 0xC0) == 0xC0;
    bool crc = (frame[1] & 0x01) == 0;
    // The Xing tag follows the side information, whose size depends on version and channels;
    // behind a CRC it stands where it would without one (as LAME writes it) or 2 bytes later.
    size_t sideInfoEnd = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    for (size_t xing : {sideInfoEnd, sideInfoEnd + (crc ? 2 : 0)}) {
        if (frame.size() >= xing + 12 && (std::memcmp(&frame[xing], "Xing", 4) == 0 ||
                                          std::memcmp(&frame[xing], "Info", 4) == 0)) {
            return (bigEndian32(&frame[xing + 4]) & 1) != 0 && bigEndian32(&frame[xing + 8]) > 0;
        }
    }
    constexpr size_t kVbri = 4 + 32;
    if (frame.size() >= kVbri + 18 && std::memcmp(&frame[kVbri], "VBRI", 4) == 0) {
        return bigEndian32(&frame[kVbri + 14]) > 0;
    }
    return false;
}

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

class Decoder {
  public:
    Decoder(InputFile& input, int outputFd, const std::string& outputPath, Reporter& reporter)
        : m_input(input), m_outputPath(outputPath), m_reporter(reporter), m_sink(outputFd) {}

    Outcome run();

  private:
    Outcome findFirstChain();
    Outcome openAt(int64_t base);
    Outcome openWav(const StreamFormat& format);
    // One call of the decoder: a new format, a frame of audio, the end, or an error.
    Outcome decodeNext();
    Outcome onNewFormat();
    Outcome writeFrame(const unsigned char* audio, size_t bytes);
    // A part in another rate or channel count goes into the WAV's format.
    Outcome convertFrame(const short* audio, size_t frames);
    Outcome drainResampler();
    bool writeSamples(const short* samples, size_t count);
    // The decoded stretch since the last opening counts as audio.
    void closeRun();
    // Decoding stopped at a damaged stretch or a false header: find the next real frames.
    // Sets m_finished when there are none.
    Outcome resume();
    void warnAboutSkip(int64_t chainOffset);
    void warnAboutMissingEnd();
    void warnAboutFormatChange(const StreamFormat& part);
    Outcome finish();
    bool infoFrameStatesLength(int64_t at, int64_t size);
    Failure inputFailure(const std::string& reason) const { return {m_input.path(), reason}; }
    Failure outputFailure() const {
        return {m_outputPath, writeReason(m_sink.error() != 0 ? m_sink.error() : EIO)};
    }

    InputFile& m_input;
    std::string m_outputPath;
    Reporter& m_reporter;
    OutputSink m_sink;
    FrameChainFinder m_finder;
    std::unique_ptr<mpg123_handle, HandleDeleter> m_handle;
    InputView m_view{&m_input, 0};
    std::unique_ptr<WavWriter> m_wav;
    StreamFormat m_format;  // of the WAV
    StreamFormat m_part;    // of the stream part being decoded
    std::unique_ptr<Resampler> m_resampler;
    std::vector<short> m_mapped;
    std::vector<short> m_resampled;
    bool m_toldFormatChange = false;
    TagSpans m_spans;
    Tags m_tags;
    bool m_finished = false;
    int64_t m_firstChain = 0;
    int64_t m_goodEnd = 0;  // end of the last frame decoded, in the file
    // Start of the zero bytes that end the audio: no foreign data, but what a preallocated,
    // partly downloaded file holds past what arrived.
    int64_t m_zerosFrom = 0;
    int64_t m_samples = 0;  // per channel, written so far
    // The length the stream's info frame announces (-1: none), known at its first frame.
    int64_t m_announced = -1;
    bool m_sawFirstFrame = false;
    // Bytes of the file that decoded as audio, for telling an MP3 from other data.
    int64_t m_runStart = 0;
    bool m_runHasFrames = false;
    int64_t m_audioBytes = 0;
    bool m_reopened = false;  // after damage or a change of format
    // A badly damaged file is told about in a few lines, not one per damaged stretch.
    static constexpr int kSkipsTold = 10;
    static constexpr int64_t kLargestInputWithoutRf64Room = (int64_t{1} << 32) / 128;
    int m_skips = 0;
    int64_t m_skippedBytes = 0;
};

Outcome Decoder::findFirstChain() {
    m_spans = findTagSpans(m_input);
    m_tags = Tags::fromMp3(m_input, m_spans);
    m_finder.setAudioEnd(m_spans.audioEnd);
    m_zerosFrom = FrameChainFinder::zerosBefore(m_input, m_spans.audioEnd);
    m_finder.setZerosFrom(m_zerosFrom);
    auto first = m_finder.find(m_input, 0);
    if (m_input.error() != 0) {
        return inputFailure(readReason(m_input.error()));
    }
    if (!first) {
        return inputFailure(m_input.size() == 0 ? "empty file, not an MP3"
                                                : "not an MP3 file (no MPEG audio frames)");
    }
    m_firstChain = first->offset;
    return std::nullopt;
}

Outcome Decoder::openAt(int64_t base) {
    m_handle.reset(mpg123_new(nullptr, nullptr));
    mpg123_handle* mh = m_handle.get();
    if (mh == nullptr) {
        return inputFailure("cannot start the MP3 decoder");
    }
    // libmpg123 may not resync on its own: with a short limit it gives up inside a long
    // damaged stretch, and without one it follows false headers. The frame chain test decides
    // where decoding goes on instead. The tags are read apart (tags.*): libmpg123 only skips
    // an ID3v2 tag, which spares parsing a large picture twice.
    mpg123_param(mh, MPG123_ADD_FLAGS,
                 MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_RESYNC | MPG123_SKIP_ID3V2, 0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    closeRun();
    m_runStart = std::max(base, m_firstChain);
    m_view.base = base;
    m_input.seek(base, SEEK_SET);
    if (mpg123_replace_reader_handle(mh, viewRead, viewSeek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &m_view) != MPG123_OK) {
        if (m_input.error() != 0) {
            return inputFailure(readReason(m_input.error()));
        }
        return inputFailure(std::string("cannot open the MP3 stream: ") + mpg123_strerror(mh));
    }
    return std::nullopt;
}

Outcome Decoder::openWav(const StreamFormat& format) {
    m_wav = std::make_unique<WavWriter>(m_sink);
    // One byte of MP3 gives at most 96 bytes of 16-bit PCM (8 kbit/s at 24 kHz stereo); with a
    // margin for free-format streams, only inputs above 32 MiB need room for an RF64 header.
    bool mayPass4GiB = m_input.size() > kLargestInputWithoutRf64Room;
    if (!m_wav->begin(static_cast<int>(format.rate), format.channels, m_tags.wavInfo(),
                      mayPass4GiB)) {
        return outputFailure();
    }
    m_format = format;
    m_part = format;
    return std::nullopt;
}

Outcome Decoder::run() {
    if (auto failure = findFirstChain()) {
        return failure;
    }
    // libmpg123 takes the first frame for the info frame only where its own short search
    // finds it; past a long stretch of junk (or an ID3v2 tag that tells too small a size) the
    // info frame would be decoded as audio and the encoder delay kept. So the stream is opened
    // on its first frames.
    int64_t base = m_firstChain > m_spans.audioStart ? m_firstChain : 0;
    if (auto failure = openAt(base)) {
        return failure;
    }
    while (!m_finished) {
        if (auto failure = decodeNext()) {
            return failure;
        }
    }
    return finish();
}

Outcome Decoder::decodeNext() {
    off_t number = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    int rc = mpg123_decode_frame(m_handle.get(), &number, &audio, &bytes);
    switch (rc) {
        case MPG123_NEW_FORMAT:
            return onNewFormat();
        case MPG123_OK:
            return writeFrame(audio, bytes);
        case MPG123_DONE:
            m_finished = true;
            return std::nullopt;
        default:
            if (m_input.error() != 0) {
                return inputFailure(readReason(m_input.error()));
            }
            return resume();
    }
}

Outcome Decoder::onNewFormat() {
    int64_t offset = m_view.base + mpg123_framepos(m_handle.get());
    if (!m_wav && offset < m_firstChain) {
        // The decoder took a lone header-like pattern before the real frames.
        m_reporter.warning(m_input.path(), "skipped " + std::to_string(m_firstChain - offset) +
                                               " bytes of non-audio data before the first frame");
        return openAt(m_firstChain);
    }
    StreamFormat format = formatOf(m_handle.get());
    if (!m_wav) {
        return openWav(format);
    }
    if (!(format == m_part)) {
        return resume();
    }
    return std::nullopt;
}

Outcome Decoder::writeFrame(const unsigned char* audio, size_t bytes) {
    mpg123_frameinfo2 info{};
    mpg123_info2(m_handle.get(), &info);
    int64_t frameStart = m_view.base + mpg123_framepos(m_handle.get());
    m_goodEnd = frameStart + info.framesize;
    m_runHasFrames = true;
    if (!m_sawFirstFrame) {
        m_sawFirstFrame = true;
        // An info frame before the first audio frame tells the stream's length; a cut at a
        // frame boundary leaves no partial frame, so only this count shows it. libmpg123 sets
        // the length to what it found once it reaches the end, so it is taken now.
        long accurate = 0;
        mpg123_getstate(m_handle.get(), MPG123_ACCURATE, &accurate, nullptr);
        off_t length = mpg123_length(m_handle.get());
        if (accurate != 0 && length > 0 && frameStart > m_runStart &&
            infoFrameStatesLength(m_runStart, frameStart - m_runStart)) {
            m_announced = length;
        }
    }
    if (bytes > 0) {
        const auto* samples = reinterpret_cast<const short*>(audio);
        size_t count = bytes / sizeof(short);
        if (m_part.rate == m_format.rate && m_part.channels == m_format.channels && !m_resampler) {
            if (!writeSamples(samples, count)) {
                return outputFailure();
            }
        } else if (auto failure =
                       convertFrame(samples, count / static_cast<size_t>(m_part.channels))) {
            return failure;
        }
    }
    m_reporter.progress(m_input.position(), m_input.size());
    return std::nullopt;
}

bool Decoder::writeSamples(const short* samples, size_t count) {
    m_samples += static_cast<int64_t>(count) / m_format.channels;
    return m_wav->write(samples, count);
}

Outcome Decoder::convertFrame(const short* audio, size_t frames) {
    const short* samples = audio;
    size_t count = frames * static_cast<size_t>(m_part.channels);
    if (m_part.channels != m_format.channels) {
        mapChannels(audio, frames, m_part.channels, m_format.channels, m_mapped);
        samples = m_mapped.data();
        count = m_mapped.size();
    }
    if (m_resampler && m_resampler->inRate() != static_cast<double>(m_part.rate)) {
        if (auto failure = drainResampler()) {
            return failure;
        }
    }
    if (m_part.rate == m_format.rate) {
        return writeSamples(samples, count) ? std::nullopt : Outcome(outputFailure());
    }
    if (!m_resampler) {
        const char* error = nullptr;
        m_resampler =
            Resampler::create(static_cast<double>(m_part.rate), static_cast<double>(m_format.rate),
                              m_format.channels, Resampler::Samples::Int16, &error);
        if (!m_resampler) {
            return inputFailure(std::string("cannot resample: ") + error);
        }
    }
    m_resampled.clear();
    if (!m_resampler->process(samples, count / static_cast<size_t>(m_format.channels),
                              m_resampled)) {
        return inputFailure("cannot resample");
    }
    return writeSamples(m_resampled.data(), m_resampled.size()) ? std::nullopt
                                                                : Outcome(outputFailure());
}

Outcome Decoder::drainResampler() {
    if (!m_resampler) {
        return std::nullopt;
    }
    m_resampled.clear();
    bool flushed = m_resampler->flush(m_resampled);
    m_resampler.reset();
    if (!flushed) {
        return inputFailure("cannot resample");
    }
    return writeSamples(m_resampled.data(), m_resampled.size()) ? std::nullopt
                                                                : Outcome(outputFailure());
}

void Decoder::closeRun() {
    if (m_runHasFrames && m_goodEnd > m_runStart) {
        m_audioBytes += m_goodEnd - m_runStart;
    }
    m_runHasFrames = false;
}

Outcome Decoder::resume() {
    int64_t from = std::max(m_goodEnd, m_view.base + 1);
    if (!m_wav) {
        from = std::max(from, m_firstChain + 1);
    }
    auto chain = m_finder.find(m_input, from);
    if (m_input.error() != 0) {
        return inputFailure(readReason(m_input.error()));
    }
    if (!chain) {
        m_finished = true;
        return std::nullopt;
    }
    m_reopened = true;
    if (m_wav) {
        // One WAV holds one rate and channel count: a part in others is converted.
        if (chain->format.rate != m_part.rate || chain->format.channels != m_part.channels) {
            warnAboutFormatChange(chain->format);
        }
        m_part = chain->format;
        warnAboutSkip(chain->offset);
    }
    return openAt(chain->offset);
}

void Decoder::warnAboutSkip(int64_t chainOffset) {
    if (chainOffset <= m_goodEnd) {
        return;
    }
    ++m_skips;
    m_skippedBytes += chainOffset - m_goodEnd;
    if (m_skips <= kSkipsTold) {
        m_reporter.warning(m_input.path(), "skipped " + std::to_string(chainOffset - m_goodEnd) +
                                               " bytes of damaged data at byte " +
                                               std::to_string(m_goodEnd));
    }
}

void Decoder::warnAboutFormatChange(const StreamFormat& part) {
    if (m_toldFormatChange || (part.rate == m_format.rate && part.channels == m_format.channels)) {
        return;
    }
    m_toldFormatChange = true;
    m_reporter.warning(m_input.path(), "the audio format changes in mid-stream, from " +
                                           describe(m_format.rate, m_format.channels) + " to " +
                                           describe(part.rate, part.channels) +
                                           "; all of it is converted to the first");
}

void Decoder::warnAboutMissingEnd() {
    static const std::string kNotDownloaded = " (file cut short or not completely downloaded)";
    int64_t dataEnd = m_spans.audioEnd;
    int64_t zeros = dataEnd - std::max(m_goodEnd, m_zerosFrom);
    if (zeros > 0) {
        std::string count = std::to_string(zeros) + " zero bytes";
        if (m_goodEnd < m_zerosFrom) {
            m_reporter.warning(m_input.path(),
                               "the audio ends early, in an incomplete frame "
                               "followed by " +
                                   count + kNotDownloaded);
        } else if (!m_reopened && m_announced > m_samples) {
            m_reporter.warning(m_input.path(), "the audio ends early, after " +
                                                   std::to_string(m_samples) + " of the " +
                                                   std::to_string(m_announced) +
                                                   " samples its info frame announces, followed "
                                                   "by " +
                                                   count + kNotDownloaded);
        } else {
            m_reporter.warning(m_input.path(), count + " follow the audio");
        }
    } else if (m_goodEnd < dataEnd) {
        m_reporter.warning(m_input.path(), "the last " + std::to_string(dataEnd - m_goodEnd) +
                                               " bytes hold no complete frame and were not decoded"
                                               " (file cut short or damaged)");
    } else if (!m_reopened && m_announced > m_samples) {
        m_reporter.warning(m_input.path(), "the stream ends after " + std::to_string(m_samples) +
                                               " of the " + std::to_string(m_announced) +
                                               " samples its info frame announces (file cut "
                                               "short)");
    }
}

bool Decoder::infoFrameStatesLength(int64_t at, int64_t size) {
    std::vector<unsigned char> frame(static_cast<size_t>(std::min<int64_t>(size, 4096)));
    return m_input.readAt(frame.data(), frame.size(), at) == static_cast<ssize_t>(frame.size()) &&
           statesFrameCount(frame);
}

Outcome Decoder::finish() {
    if (!m_wav) {
        return inputFailure("no audio frames");
    }
    if (auto failure = drainResampler()) {
        return failure;
    }
    closeRun();
    // Other data holds chance frames here and there; an MP3 is mostly frames, damaged or not.
    // The zeros that end it are neither.
    int64_t zeros = m_spans.audioEnd - std::max(m_goodEnd, m_zerosFrom);
    int64_t dataBytes = m_spans.audioBytes() - std::max<int64_t>(0, zeros);
    if (m_audioBytes * 2 < dataBytes) {
        return inputFailure("not an MP3 file (only " + std::to_string(m_audioBytes) + " of its " +
                            std::to_string(dataBytes) + " bytes are MPEG audio)");
    }
    if (m_skips > kSkipsTold) {
        m_reporter.warning(m_input.path(), "skipped " + std::to_string(m_skips) +
                                               " damaged stretches in all, " +
                                               std::to_string(m_skippedBytes) + " bytes");
    }
    warnAboutMissingEnd();
    // The header gets its sizes only now, so its writing counts.
    WavWriter::End end = m_wav->finish();
    m_wav.reset();
    if (end == WavWriter::End::TooLong) {
        return Failure{m_outputPath, "the decoded audio is too long for a WAV file"};
    }
    if (end != WavWriter::End::Done || !m_sink.flush()) {
        return outputFailure();
    }
    return std::nullopt;
}

}  // namespace

Outcome decodeMp3(InputFile& input, int outputFd, const std::string& outputPath,
                  Reporter& reporter) {
    Decoder decoder(input, outputFd, outputPath, reporter);
    return decoder.run();
}

}  // namespace tembrel
