#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tembrel {

class OutputSink;

// Writes 16-bit PCM WAV into a sink: a plain header (format 1, `fmt ` first, then the
// LIST/INFO strings, then `data`) whose sizes are filled in at the end. Where the output may
// pass 4 GiB, a JUNK chunk after `fmt ` keeps room for RF64's ds64 chunk, and the header
// becomes RF64 (ds64 first, as RF64 wants) only when the file did pass 4 GiB. Into a stream
// the sizes are written as 0xFFFFFFFF from the start, the mark of a length not known.
class WavWriter {
  public:
    // limit: the largest file a RIFF header can describe; smaller only in tests.
    explicit WavWriter(OutputSink& sink, uint64_t limit = 0xFFFFFFFFu)
        : m_sink(sink), m_limit(limit) {}

    // info: four-character INFO ids (INAM, IART, ...) with their texts; empty ones are left out.
    bool begin(int rate, int channels, const std::vector<std::pair<std::string, std::string>>& info,
               bool mayPassLimit);
    bool write(const short* samples, size_t count);
    enum class End { Done, WriteFailed, TooLong };
    End finish();

  private:
    OutputSink& m_sink;
    uint64_t m_limit;
    int m_channels = 0;
    bool m_reserved = false;
    bool m_streamed = false;  // the sizes stay "unknown", as a stream cannot go back
    int64_t m_dataSizeAt = 0;
    uint64_t m_dataBytes = 0;
    std::vector<unsigned char> m_fmt;
};

}  // namespace tembrel
