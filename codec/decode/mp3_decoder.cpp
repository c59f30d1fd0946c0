#include "codec/decode/mp3_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/decode/frame_chain.h"
#include "codec/decode/mpg123_stream.h"
#include "codec/decode/part_converter.h"
#include "codec/decode/stream_length.h"
#include "codec/decode/wav_writer.h"
#include "codec/output/output_sink.h"
#include "codec/tags/tag_spans.h"
#include "codec/tags/tags.h"

namespace tembrel {

namespace {

class Decoder {
  public:
    Decoder(InputFile& input, int outputFd, const std::string& outputPath, Reporter& reporter)
        : m_input(input),
          m_outputPath(outputPath),
          m_reporter(reporter),
          m_sink(outputFd),
          m_stream(input) {}

    Outcome run();

  private:
    Outcome findFirstChain();
    Outcome openAt(int64_t base);
    Outcome openWav(const StreamFormat& format);
    // One call of the decoder: a new format, a frame of audio, the end, or an error.
    Outcome decodeNext();
    Outcome onNewFormat();
    Outcome writeFrame(const unsigned char* audio, size_t bytes);
    bool writeSamples(const short* samples, size_t count);
    Outcome converted(PartConverter::Result result) const;
    // The decoded stretch since the last opening counts as audio.
    void closeRun();
    // Decoding stopped at a damaged stretch or a false header: find the next real frames.
    // Sets m_finished when there are none.
    Outcome resume();
    void warnAboutSkip(int64_t chainOffset);
    Outcome finish();
    bool infoFrameStatesLength(int64_t at, int64_t size);
    std::optional<int64_t> vbriFrameAt(int64_t at);
    StreamEnd streamEnd() const;
    Failure inputFailure(const std::string& reason) const { return {m_input.path(), reason}; }
    Failure outputFailure() const {
        return {m_outputPath, writeReason(m_sink.error() != 0 ? m_sink.error() : EIO)};
    }

    InputFile& m_input;
    std::string m_outputPath;
    Reporter& m_reporter;
    OutputSink m_sink;
    FrameChainFinder m_finder;
    Mpg123Stream m_stream;
    std::unique_ptr<WavWriter> m_wav;
    // Made with the WAV, in its format.
    std::optional<PartConverter> m_converter;
    TagSpans m_spans;
    Tags m_tags;
    bool m_finished = false;
    int64_t m_firstChain = 0;
    int64_t m_firstFrameSize = 0;
    int64_t m_firstFrameSamples = 1152;  // per channel, in the first frame's format
    int64_t m_goodEnd = 0;               // end of the last frame decoded, in the file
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
    m_firstFrameSize = first->firstFrameSize;
    const StreamFormat& format = first->format;
    m_firstFrameSamples = format.layer == 1                          ? 384
                          : format.layer == 2 || format.version == 0 ? 1152
                                                                     : 576;
    return std::nullopt;
}

std::optional<int64_t> Decoder::vbriFrameAt(int64_t at) {
    std::vector<unsigned char> frame(static_cast<size_t>(std::min<int64_t>(m_firstFrameSize, 64)));
    if (m_input.readAt(frame.data(), frame.size(), at) != static_cast<ssize_t>(frame.size())) {
        return std::nullopt;
    }
    return vbriFrameCount(frame);
}

Outcome Decoder::openAt(int64_t base) {
    closeRun();
    m_runStart = std::max(base, m_firstChain);
    switch (m_stream.openAt(base)) {
        case Mpg123Stream::Opened::Yes:
            return std::nullopt;
        case Mpg123Stream::Opened::NoDecoder:
            return inputFailure("cannot start the MP3 decoder");
        case Mpg123Stream::Opened::NoStream:
            break;
    }
    if (m_input.error() != 0) {
        return inputFailure(readReason(m_input.error()));
    }
    return inputFailure("cannot open the MP3 stream: " + m_stream.error());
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
    m_converter.emplace(format, [this](const short* samples, size_t count) {
        return writeSamples(samples, count);
    });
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
    // A VBRI frame, which libmpg123 takes for audio, is skipped, and its count of the frames
    // after it gives the length, as ffmpeg reads it.
    if (auto frames = vbriFrameAt(m_firstChain)) {
        base = m_firstChain + m_firstFrameSize;
        m_announced = *frames * m_firstFrameSamples;
    }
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
    int rc = mpg123_decode_frame(m_stream.handle(), &number, &audio, &bytes);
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
    int64_t offset = m_stream.framePosition();
    if (!m_wav && offset < m_firstChain) {
        // The decoder took a lone header-like pattern before the real frames.
        m_reporter.warning(m_input.path(), "skipped " + std::to_string(m_firstChain - offset) +
                                               " bytes of non-audio data before the first frame");
        return openAt(m_firstChain);
    }
    StreamFormat format = formatOf(m_stream.handle());
    if (!m_wav) {
        return openWav(format);
    }
    if (!(format == m_converter->part())) {
        return resume();
    }
    return std::nullopt;
}

Outcome Decoder::writeFrame(const unsigned char* audio, size_t bytes) {
    mpg123_frameinfo2 info{};
    mpg123_info2(m_stream.handle(), &info);
    int64_t frameStart = m_stream.framePosition();
    m_goodEnd = frameStart + info.framesize;
    m_runHasFrames = true;
    if (!m_sawFirstFrame) {
        m_sawFirstFrame = true;
        // An info frame before the first audio frame tells the stream's length. libmpg123 sets
        // the length to what it found once it reaches the end, so it is taken now.
        long accurate = 0;
        mpg123_getstate(m_stream.handle(), MPG123_ACCURATE, &accurate, nullptr);
        off_t length = mpg123_length(m_stream.handle());
        if (accurate != 0 && length > 0 && frameStart > m_runStart &&
            infoFrameStatesLength(m_runStart, frameStart - m_runStart)) {
            m_announced = length;
        }
    }
    if (bytes > 0) {
        if (auto failure = converted(
                m_converter->write(reinterpret_cast<const short*>(audio), bytes / sizeof(short)))) {
            return failure;
        }
    }
    m_reporter.progress(m_input.position(), m_input.size());
    return std::nullopt;
}

bool Decoder::writeSamples(const short* samples, size_t count) {
    m_samples += static_cast<int64_t>(count) / m_converter->wav().channels;
    return m_wav->write(samples, count);
}

Outcome Decoder::converted(PartConverter::Result result) const {
    switch (result) {
        case PartConverter::Result::Done:
            return std::nullopt;
        case PartConverter::Result::WriteFailed:
            return outputFailure();
        case PartConverter::Result::ResampleFailed:
            break;
    }
    return inputFailure(m_converter->resampleError());
}

void Decoder::closeRun() {
    if (m_runHasFrames && m_goodEnd > m_runStart) {
        m_audioBytes += m_goodEnd - m_runStart;
    }
    m_runHasFrames = false;
}

Outcome Decoder::resume() {
    int64_t from = std::max(m_goodEnd, m_stream.base() + 1);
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
        if (auto warning = m_converter->beginPart(chain->format)) {
            m_reporter.warning(m_input.path(), *warning);
        }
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

bool Decoder::infoFrameStatesLength(int64_t at, int64_t size) {
    std::vector<unsigned char> frame(static_cast<size_t>(std::min<int64_t>(size, 4096)));
    return m_input.readAt(frame.data(), frame.size(), at) == static_cast<ssize_t>(frame.size()) &&
           statesFrameCount(frame);
}

StreamEnd Decoder::streamEnd() const {
    return StreamEnd{.dataEnd = m_spans.audioEnd,
                     .goodEnd = m_goodEnd,
                     .zerosFrom = m_zerosFrom,
                     .samples = m_samples,
                     .announced = m_announced,
                     .reopened = m_reopened};
}

Outcome Decoder::finish() {
    if (!m_wav) {
        return inputFailure("no audio frames");
    }
    if (auto failure = converted(m_converter->drain())) {
        return failure;
    }
    closeRun();
    const StreamEnd end = streamEnd();
    // Other data holds chance frames here and there; an MP3 is mostly frames, damaged or not.
    // The zeros that end it are neither.
    int64_t dataBytes = m_spans.audioBytes() - std::max<int64_t>(0, end.zeroBytes());
    if (m_audioBytes * 2 < dataBytes) {
        return inputFailure("not an MP3 file (only " + std::to_string(m_audioBytes) + " of its " +
                            std::to_string(dataBytes) + " bytes are MPEG audio)");
    }
    if (m_skips > kSkipsTold) {
        m_reporter.warning(m_input.path(), "skipped " + std::to_string(m_skips) +
                                               " damaged stretches in all, " +
                                               std::to_string(m_skippedBytes) + " bytes");
    }
    if (auto warning = endWarning(end)) {
        m_reporter.warning(m_input.path(), *warning);
    }
    // The header gets its sizes only now, so its writing counts.
    WavWriter::End wavEnd = m_wav->finish();
    m_wav.reset();
    if (wavEnd == WavWriter::End::TooLong) {
        return Failure{m_outputPath, "the decoded audio is too long for a WAV file"};
    }
    if (wavEnd != WavWriter::End::Done || !m_sink.flush()) {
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
