/*
 * Starts programs with their output caught in files, drains FIFOs on a thread, and makes, reads
 * and measures sound files for the codec tests. The codec runs and the tool lookup both go through
 * run(), which blocks until the child has ended. Test signals come from formulas and fixed seeds,
 * so a later measurement of pitch or level has a known value to meet.
 */
#include "tests/codec/codec_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// POSIX leaves this declaration to the program; the child gets the test's own environment through
// it.
extern char** environ;

namespace tembrel::test {

RunResult run(const std::vector<std::string>& argv) {
    TempFolder capture;
    // Files rather than pipes take the output, so a child that writes a lot cannot block on a full
    // pipe while run() waits for it.
    std::string outPath = capture.file("out");
    std::string errPath = capture.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    // A program that cannot be started keeps exitCode at -1, as a killed one does; err tells the
    // two apart.
    if (rc != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readBytes(outPath);
    result.err = readBytes(errPath);
    return result;
}

RunResult runCodec(const std::vector<std::string>& args) {
    std::vector<std::string> argv{CODEC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

bool haveTool(const std::string& name) {
    return run({"sh", "-c", "command -v " + name}).exitCode == 0;
}

FifoReader::FifoReader(const std::string& fifo, const std::string& into) {
    // Opening a FIFO for reading and writing does not wait for the other end, and then the
    // reading end opens at once too: it is open before the writer may come and go, or what
    // was written would be lost with the last end closed and the reader would wait forever.
    m_keep = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    const int in = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    m_thread = std::thread([in, into] {
        std::ofstream out(into, std::ios::binary);
        char buffer[65536];
        ssize_t got = 0;
        // read() gives 0 once the last writing end is closed, m_keep included; an interrupted read
        // gives -1, which max() turns into a write of nothing.
        while ((got = read(in, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            out.write(buffer, std::max<ssize_t>(got, 0));
        }
        close(in);
    });
}

FifoReader::~FifoReader() {
    finish();
}

void FifoReader::finish() {
    // m_keep has to go before the join, or the thread would wait forever for the end of the data.
    // Its reset to -1 and joinable() make a second call, such as the destructor's, do nothing.
    if (m_keep >= 0) {
        close(m_keep);
        m_keep = -1;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void writeWav(const std::string& path, const WavParams& params,
              const std::vector<std::pair<int, std::string>>& strings) {
    SF_INFO info{};
    info.samplerate = params.rate;
    info.channels = params.channels;
    info.format = params.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    }
    for (const auto& [which, text] : strings) {
        sf_set_string(file, which, text.c_str());
    }
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    // Written in blocks: libsndfile does not buffer, so a frame at a time is a system call each.
    constexpr sf_count_t kBlockFrames = 4096;
    const auto channels = static_cast<size_t>(params.channels);
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels);
    for (sf_count_t start = 0; start < params.frames; start += kBlockFrames) {
        // The last block is shorter: 44100 frames are ten blocks of 4096 and one of 3140.
        const sf_count_t count = std::min(kBlockFrames, params.frames - start);
        for (sf_count_t j = 0; j < count; ++j) {
            // The phase follows the frame's place in the file, so a tone runs on smoothly across
            // blocks.
            const sf_count_t i = start + j;
            float value = 0;
            if (params.signal == Signal::Tone) {
                value = static_cast<float>(0.5 * std::sin(2 * M_PI * params.frequency *
                                                          static_cast<double>(i) / params.rate));
            }
            // Noise is drawn anew for each channel, while a tone or silence is the same in all.
            for (size_t c = 0; c < channels; ++c) {
                block[static_cast<size_t>(j) * channels + c] =
                    params.signal == Signal::Noise ? noise(random) : value;
            }
        }
        sf_writef_float(file, block.data(), count);
    }
    sf_close(file);
}

Audio readAudio(const std::string& path) {
    Audio audio;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
    if (file == nullptr) {
        audio.info = SF_INFO{};
        return audio;
    }
    audio.samples.resize(static_cast<size_t>(audio.info.frames * audio.info.channels));
    // The header's frame count gives way to the number really read.
    audio.info.frames = sf_readf_float(file, audio.samples.data(), audio.info.frames);
    sf_close(file);
    return audio;
}

std::string readString(const std::string& path, int which) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return "<unreadable>";
    }
    const char* text = sf_get_string(file, which);
    // The text belongs to the open file, so it is copied before sf_close.
    std::string result = text != nullptr ? text : "";
    sf_close(file);
    return result;
}

double toneFrequency(const Audio& audio, int channel) {
    // A 440 Hz tone of 44100 frames is measured from 11025 to 33075, half a second: 440 crossings,
    // two a cycle, give 440 Hz.
    sf_count_t begin = audio.frames() / 4;
    sf_count_t end = audio.frames() * 3 / 4;
    int channels = audio.info.channels;
    int crossings = 0;
    for (sf_count_t i = begin + 1; i < end; ++i) {
        float a = audio.samples[static_cast<size_t>((i - 1) * channels + channel)];
        float b = audio.samples[static_cast<size_t>(i * channels + channel)];
        if ((a < 0) != (b < 0)) {
            ++crossings;
        }
    }
    double seconds = static_cast<double>(end - begin) / audio.info.samplerate;
    // An unread file has 0 frames at rate 0, and the resulting NaN fails the comparison, so it
    // gives 0.
    return seconds > 0 ? crossings / (2 * seconds) : 0;
}

double rms(const Audio& audio, int channel) {
    double sum = 0;
    for (sf_count_t i = 0; i < audio.frames(); ++i) {
        double v = audio.samples[static_cast<size_t>(i * audio.info.channels + channel)];
        sum += v * v;
    }
    // The tone of writeWav comes to about 0.35 here and its noise to about 0.29.
    return audio.frames() > 0 ? std::sqrt(sum / static_cast<double>(audio.frames())) : 0;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string randomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

}  // namespace tembrel::test
