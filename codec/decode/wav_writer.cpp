/*
 * Writes a 16-bit PCM WAV whose sizes are known only at the end. begin writes the header with
 * placeholder sizes, write appends samples and counts their bytes, and finish goes back to fill in
 * the sizes. Where the file may pass the limit, begin reserves a chunk that finish can turn into
 * the ds64 of an RF64 header without moving any audio. A sink that cannot seek gets 0xFFFFFFFF as
 * its sizes and keeps them.
 */
#include "codec/decode/wav_writer.h"

#include <cstring>

#include "codec/output/output_sink.h"

namespace tembrel {

namespace {

constexpr size_t kDs64Size = 28;  // RIFF size, data size, sample count (64 bits each), table

void put32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

void put64(std::vector<unsigned char>& out, uint64_t value) {
    // The low half goes first, which keeps all eight bytes little-endian.
    put32(out, static_cast<uint32_t>(value));
    put32(out, static_cast<uint32_t>(value >> 32));
}

void putId(std::vector<unsigned char>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

void putChunk(std::vector<unsigned char>& out, const char* id,
              const std::vector<unsigned char>& body) {
    putId(out, id);
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // Chunks start at even offsets. The padding byte is not counted in the size: a 5-byte body
    // states 5 but takes 6.
    if (body.size() % 2 != 0) {
        out.push_back(0);
    }
}

}  // namespace

bool WavWriter::begin(int rate, int channels,
                      const std::vector<std::pair<std::string, std::string>>& info,
                      bool mayPassLimit) {
    m_channels = channels;
    m_streamed = !m_sink.seekable();
    // The reserve is of use only if finish can go back and overwrite it.
    m_reserved = mayPassLimit && !m_streamed;
    const uint32_t unknownSize = m_streamed ? 0xFFFFFFFFu : 0;
    const uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
    // Kept as a member because finish writes the same 16 bytes again at another place for RF64.
    m_fmt.clear();
    m_fmt.push_back(1);  // WAVE_FORMAT_PCM
    m_fmt.push_back(0);
    m_fmt.push_back(static_cast<unsigned char>(channels));
    m_fmt.push_back(0);
    put32(m_fmt, static_cast<uint32_t>(rate));
    // Bytes per second: 44100 Hz stereo gives 44100 * 4 = 176400.
    put32(m_fmt, static_cast<uint32_t>(rate) * blockAlign);
    m_fmt.push_back(static_cast<unsigned char>(blockAlign));
    m_fmt.push_back(0);
    m_fmt.push_back(16);
    m_fmt.push_back(0);

    std::vector<unsigned char> header;
    putId(header, "RIFF");
    put32(header, unknownSize);
    putId(header, "WAVE");
    putChunk(header, "fmt ", m_fmt);
    // Must come directly after fmt, so that the two form one block that finish can overwrite.
    if (m_reserved) {
        putChunk(header, "JUNK", std::vector<unsigned char>(kDs64Size));
    }
    std::vector<unsigned char> list;
    putId(list, "INFO");
    for (const auto& [id, text] : info) {
        if (!text.empty()) {
            std::vector<unsigned char> value(text.begin(), text.end());
            // INFO texts end in a zero byte, which counts towards the chunk's size.
            value.push_back(0);
            putChunk(list, id.c_str(), value);
        }
    }
    // Four bytes are the bare INFO id, so a list without entries is left out.
    if (list.size() > 4) {
        putChunk(header, "LIST", list);
    }
    // Written by hand, not with putChunk, as the body follows through write. Without reserve or
    // tags the size field lies at byte 40 and the audio starts at 44.
    putId(header, "data");
    m_dataSizeAt = static_cast<int64_t>(header.size());
    put32(header, unknownSize);
    return m_sink.write(header.data(), header.size());
}

bool WavWriter::write(const short* samples, size_t count) {
    m_dataBytes += count * sizeof(short);
    // WAV is little-endian, as are the machines this builds for.
    return m_sink.write(samples, count * sizeof(short));
}

WavWriter::End WavWriter::finish() {
    if (m_streamed) {
        return End::Done;
    }
    // The 4 is the data size field itself. With that field at 40 and 1000 bytes of audio the file
    // has 1044 bytes, and the RIFF size, which leaves out the first 8, is 1036.
    const uint64_t fileSize = static_cast<uint64_t>(m_dataSizeAt) + 4 + m_dataBytes;
    if (fileSize <= m_limit) {
        std::vector<unsigned char> riffSize;
        std::vector<unsigned char> dataSize;
        put32(riffSize, static_cast<uint32_t>(fileSize - 8));
        put32(dataSize, static_cast<uint32_t>(m_dataBytes));
        // A reserve that was not needed stays in the file as a JUNK chunk, which readers skip.
        return m_sink.writeAt(riffSize.data(), 4, 4) &&
                       m_sink.writeAt(dataSize.data(), 4, m_dataSizeAt)
                   ? End::Done
                   : End::WriteFailed;
    }
    // Without the reserve there is no room for ds64 ahead of the audio.
    if (!m_reserved) {
        return End::TooLong;
    }
    // fmt and the reserve trade places: RF64 wants ds64 first, and both keep their sizes.
    std::vector<unsigned char> patch;
    // The patch takes 12 + 36 + 24 = 72 bytes, just what RIFF, fmt and JUNK took in begin, so a
    // LIST chunk or the data header behind them stays intact.
    putId(patch, "RF64");
    put32(patch, 0xFFFFFFFFu);
    putId(patch, "WAVE");
    putId(patch, "ds64");
    put32(patch, kDs64Size);
    put64(patch, fileSize - 8);
    put64(patch, m_dataBytes);
    // Samples per channel: a stereo frame takes 4 bytes.
    put64(patch, m_dataBytes / (static_cast<uint64_t>(m_channels) * 2));
    put32(patch, 0);
    putChunk(patch, "fmt ", m_fmt);
    std::vector<unsigned char> dataSize;
    // In RF64 this value sends readers to the 64-bit size in ds64.
    put32(dataSize, 0xFFFFFFFFu);
    return m_sink.writeAt(patch.data(), patch.size(), 0) &&
                   m_sink.writeAt(dataSize.data(), dataSize.size(), m_dataSizeAt)
               ? End::Done
               : End::WriteFailed;
}

}  // namespace tembrel
