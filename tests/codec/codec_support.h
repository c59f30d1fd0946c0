#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace tembrel::test {

struct RunResult {
    int exitCode = -1;  // -1 when killed by a signal
    std::string out;
    std::string err;
};

// Runs a program (found on PATH unless it has a '/') and waits for it.
RunResult run(const std::vector<std::string>& argv);
RunResult runCodec(const std::vector<std::string>& args);
bool haveTool(const std::string& name);

// Copies what is written into a FIFO into a file, from construction to finish(). It holds
// the FIFO open for writing itself, so that the reader ends even when nothing else opened it.
class FifoReader {
  public:
    FifoReader(const std::string& fifo, const std::string& into);
    ~FifoReader();
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    void finish();

  private:
    int m_keep = -1;
    std::thread m_thread;
};

enum class Signal { Tone, Silence, Noise };

struct WavParams {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int rate = 44100;
    int channels = 2;
    sf_count_t frames = 44100;
    Signal signal = Signal::Tone;
    double frequency = 440.0;
};

// Writes a WAV-family file; a tone goes into every channel.
void writeWav(const std::string& path, const WavParams& params,
              const std::vector<std::pair<int, std::string>>& strings = {});

struct Audio {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
    sf_count_t frames() const { return info.frames; }
};
// Reads a sound file with libsndfile; info.frames is 0 when it cannot be read.
Audio readAudio(const std::string& path);
std::string readString(const std::string& path, int which);

// The frequency of a tone in one channel, from its zero crossings in the middle half.
double toneFrequency(const Audio& audio, int channel = 0);
double rms(const Audio& audio, int channel);

void writeBytes(const std::string& path, const std::string& bytes);
std::string randomBytes(size_t count, uint32_t seed);

}  // namespace tembrel::test
