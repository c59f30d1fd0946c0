#pragma once

#include <cstdint>
#include <vector>

namespace tembrel {

// LAME writes its info frame (the stream's length, encoder delay and padding, for gapless
// decoding) only where it fits into a frame of the stream's own bitrate. At low bitrates it
// does not, and the MP3 decodes a frame or so longer than its source. There this info frame of
// our own stands first instead, in a frame of the same version and rate but of the lowest
// bitrate that holds it: decoders read it as LAME's and play it as no audio.
class InfoFrame {
  public:
    struct Stream {
        int rate = 0;
        bool mono = false;
        int bitrate = 0;  // kbit/s of the audio frames
        int quality = 0;  // as LAME tells it in the Xing fields: 100 - 10 * VBR quality - quality
        int lowpassHz = 0;
        int athType = 0;
    };

    // Whether LAME has no room for its own info frame in this stream's frames.
    static bool needed(const Stream& stream);

    explicit InfoFrame(const Stream& stream);

    // The frame with the counts known so far: zeros as a placeholder, the final ones at the end.
    std::vector<unsigned char> bytes() const;
    // The MP3 bytes that follow the frame, for the audio's checksum.
    void addAudio(const unsigned char* data, std::size_t count);
    void setEnd(int64_t audioFrames, int encoderDelay, int encoderPadding);

  private:
    Stream m_stream;
    int m_bitrateIndex = 0;
    std::size_t m_size = 0;
    int64_t m_audioBytes = 0;
    int64_t m_audioFrames = 0;
    int m_delay = 0;
    int m_padding = 0;
    uint16_t m_audioCrc = 0;
};

}  // namespace tembrel
