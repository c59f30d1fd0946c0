#include "codec/mp3_decoder.h"

#include <mpg123.h>

#include <cerrno>
#include <memory>
#include <string>

#include "codec/frame_chain.h"
#include "codec/output_sink.h"
#include "codec/tags.h"
#include "codec/wav_writer.h"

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

std::string describe(const StreamFormat& format) {
    return std::to_string(format.rate) + " Hz " + (format.channels == 1 ? "mono" : "stereo");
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
    // Decoding stopped at a damaged stretch or a false header: find the next real frames.
    // Sets m_finished when there are none.
    Outcome resume();
    void warnAboutSkip(int64_t chainOffset);
    void warnAboutMissingEnd();
    Outcome finish();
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
    StreamFormat m_format;
    Tags m_tags;
    bool m_haveTags = false;
    bool m_finished = false;
    int64_t m_firstChain = 0;
    int64_t m_goodEnd = 0;  // end of the last frame decoded, in the file
    int64_t m_samples = 0;  // per channel, written so far
    bool m_reopened = false;
    // A badly damaged file is told about in a few lines, not one per damaged stretch.
    static constexpr int kSkipsTold = 10;
    static constexpr int64_t kLargestInputWithoutRf64Room = (int64_t{1} << 32) / 128;
    int m_skips = 0;
    int64_t m_skippedBytes = 0;
};

Outcome Decoder::findFirstChain() {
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
    // where decoding goes on instead.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_RESYNC, 0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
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
    return std::nullopt;
}

Outcome Decoder::run() {
    if (auto failure = findFirstChain()) {
        return failure;
    }
    if (auto failure = openAt(0)) {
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
    if (!m_haveTags) {
        m_tags = Tags::fromMpg123(m_handle.get());
        m_haveTags = true;
    }
    int64_t offset = m_view.base + mpg123_framepos(m_handle.get());
    if (!m_wav && offset < m_firstChain) {
        // The decoder took a lone header-like pattern before the real frames.
        m_reporter.warning(m_input.path(), "skipped " + std::to_string(m_firstChain - offset) +
                                               " bytes of non-audio data before the first frame");
        m_reopened = true;
        return openAt(m_firstChain);
    }
    StreamFormat format = formatOf(m_handle.get());
    if (!m_wav) {
        return openWav(format);
    }
    if (!(format == m_format)) {
        return resume();
    }
    return std::nullopt;
}

Outcome Decoder::writeFrame(const unsigned char* audio, size_t bytes) {
    mpg123_frameinfo2 info{};
    mpg123_info2(m_handle.get(), &info);
    m_goodEnd = m_view.base + mpg123_framepos(m_handle.get()) + info.framesize;
    if (bytes > 0) {
        size_t samples = bytes / sizeof(short);
        m_samples += static_cast<int64_t>(samples) / m_format.channels;
        if (!m_wav->write(reinterpret_cast<const short*>(audio), samples)) {
            return outputFailure();
        }
    }
    m_reporter.progress(m_input.position(), m_input.size());
    return std::nullopt;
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
    m_reopened = true;
    if (!chain) {
        m_finished = true;
        return std::nullopt;
    }
    if (m_wav) {
        // One WAV holds one rate and channel count; another layer at the same ones is still
        // fine.
        if (chain->format.rate != m_format.rate || chain->format.channels != m_format.channels) {
            return inputFailure("the audio format changes in mid-stream, from " +
                                describe(m_format) + " to " + describe(chain->format));
        }
        m_format = chain->format;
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

void Decoder::warnAboutMissingEnd() {
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    mpg123_id3(m_handle.get(), &v1, &v2);
    int64_t dataEnd = m_input.size() - (v1 != nullptr ? kId3v1Size : 0);
    if (m_goodEnd < dataEnd) {
        m_reporter.warning(m_input.path(), "the last " + std::to_string(dataEnd - m_goodEnd) +
                                               " bytes hold no complete frame and were not decoded"
                                               " (file cut short or damaged)");
    } else if (!m_reopened) {
        // A cut at a frame boundary leaves no partial frame; the info frame's count tells.
        off_t expected = mpg123_length(m_handle.get());
        long accurate = 0;
        mpg123_getstate(m_handle.get(), MPG123_ACCURATE, &accurate, nullptr);
        if (accurate != 0 && expected > m_samples) {
            m_reporter.warning(m_input.path(), "stream cut short: " + std::to_string(m_samples) +
                                                   " of " + std::to_string(expected) +
                                                   " samples present");
        }
    }
}

Outcome Decoder::finish() {
    if (!m_wav) {
        return inputFailure("no audio frames");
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
