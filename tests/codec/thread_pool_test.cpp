#include "platform/thread_pool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec/encode/parallel_encoder.h"
#include "codec/encode/thread_count.h"
#include "common/thread_pool_client.h"
#include "tests/codec/codec_support.h"

namespace tembrel::test {
namespace {

using platform::ThreadPool;
using platform::ThreadPoolClientCounters;
using Args = std::vector<std::string>;

// Long enough for four segments at 8 kHz mono, where they are quickest to encode.
const Args kEncode{"-q", "9", "-b", "32"};

sf_count_t segmentSamples() {
    Mp3StreamSettings settings{1, 8000, 32, 9};
    return segmentLayout(settings).segmentFrames * frameSamples(settings);
}

void writeLongWav(const std::string& path) {
    writeWav(path, WavParams{.rate = 8000,
                             .channels = 1,
                             .frames = 3 * segmentSamples() + segmentSamples() / 2,
                             .signal = Signal::Noise});
}

// The codec with the pool's entries in its environment, as the window starts it.
Args withPool(const ThreadPool& threads, ThreadPool::Client client, const Args& args) {
    Args argv{"env"};
    for (const auto& [name, value] : threads.environmentFor(client)) {
        argv.push_back(name + "=" + value);
    }
    argv.push_back(CODEC_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

Args with(Args args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The run's result, from a thread of its own.
class Background {
  public:
    explicit Background(Args argv) : m_thread([this, argv] { m_result = run(argv); }) {}
    ~Background() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    RunResult finish() {
        m_thread.join();
        return m_result;
    }

  private:
    RunResult m_result;
    std::thread m_thread;
};

std::unique_ptr<pool::ThreadPoolClient> joinAs(const ThreadPool& threads,
                                               ThreadPool::Client client) {
    return pool::ThreadPoolClient::connect(threads.environmentFor(client).at(0).second, client, 1);
}

// With one token and four threads, no two segments are ever at work at once, each segment
// takes a token of its own, and the codec waits while someone else holds it; the output is the
// same as without a pool.
TEST(CodecThreadPoolTest, OneTokenRunsOneSegmentAtATime) {
    TempFolder dir;
    writeLongWav(dir.file("in.wav"));
    const Args threads4{"--threads", "4"};
    ASSERT_EQ(runCodec(with(with(threads4, kEncode), {dir.file("in.wav"), dir.file("alone.mp3")}))
                  .exitCode,
              0);
    auto threads = ThreadPool::create(1);
    ASSERT_TRUE(threads);
    ThreadPool::Client other = threads->addClient(0);
    auto otherPool = joinAs(*threads, other);
    std::optional<pool::Token> held = otherPool->acquire();
    ThreadPool::Client codec = threads->addClient(1);
    Background encode(
        withPool(*threads, codec,
                 with(with(threads4, kEncode), {dir.file("in.wav"), dir.file("pooled.mp3")})));
    threads->waitUntil(codec, [](const ThreadPoolClientCounters& c) { return c.waiting >= 1; });
    EXPECT_EQ(threads->counters(codec).held, 0);
    held.reset();
    RunResult result = encode.finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(readBytes(dir.file("pooled.mp3")) == readBytes(dir.file("alone.mp3")));
    ThreadPoolClientCounters counters = threads->removeClient(codec);
    EXPECT_EQ(counters.grants, 4u) << "one token per segment";
    EXPECT_EQ(counters.peakHeld, 1);
    EXPECT_EQ(threads->counters().peakOut, 1);
}

// What is not cut into segments is one piece of work: one token for all of it.
TEST(CodecThreadPoolTest, AWholeEncodeAndADecodeTakeOneTokenEach) {
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 44100});
    auto threads = ThreadPool::create(4);
    ASSERT_TRUE(threads);
    for (const Args& args : {Args{"-q", "9", "-b", "128", dir.file("in.wav"), dir.file("out.mp3")},
                             Args{"--decode", dir.file("out.mp3"), dir.file("out.wav")}}) {
        ThreadPool::Client codec = threads->addClient(0);
        RunResult result = run(withPool(*threads, codec, args));
        ASSERT_EQ(result.exitCode, 0) << args[0] << ": " << result.err;
        ThreadPoolClientCounters counters = threads->removeClient(codec);
        EXPECT_EQ(counters.grants, 1u) << args[0];
    }
    EXPECT_EQ(readAudio(dir.file("out.wav")).frames(), 44100);
}

// The window ends its pool while the codec waits for a token: the codec goes on alone.
TEST(CodecThreadPoolTest, APoolThatVanishesMidRunLeavesTheCodecItsShare) {
    TempFolder dir;
    writeLongWav(dir.file("in.wav"));
    ASSERT_EQ(runCodec(with(kEncode, {dir.file("in.wav"), dir.file("alone.mp3")})).exitCode, 0);
    auto threads = ThreadPool::create(1);
    ASSERT_TRUE(threads);
    ThreadPool::Client other = threads->addClient(0);
    auto otherPool = joinAs(*threads, other);
    std::optional<pool::Token> held = otherPool->acquire();
    ThreadPool::Client codec = threads->addClient(0);
    Background encode(
        withPool(*threads, codec, with(kEncode, {dir.file("in.wav"), dir.file("pooled.mp3")})));
    threads->waitUntil(codec, [](const ThreadPoolClientCounters& c) { return c.waiting >= 1; });
    threads.reset();
    RunResult result = encode.finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(readBytes(dir.file("pooled.mp3")) == readBytes(dir.file("alone.mp3")));
}

// A pool named but not there, or a client number that is none: the codec runs on its share,
// and says nothing of it.
TEST(CodecThreadPoolTest, APoolThatCannotBeReachedLeavesTheCodecItsShare) {
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 44100});
    ASSERT_EQ(
        runCodec({"-q", "9", "-b", "128", dir.file("in.wav"), dir.file("alone.mp3")}).exitCode, 0);
    auto threads = ThreadPool::create(1);
    ASSERT_TRUE(threads);
    const std::string address = threads->environmentFor(threads->addClient(0)).at(0).second;
    const std::vector<Args> environments{
        {"TEMBREL_THREAD_POOL=" + dir.file("no-such-socket"), "TEMBREL_THREAD_POOL_CLIENT=1"},
        {"TEMBREL_THREAD_POOL=" + address, "TEMBREL_THREAD_POOL_CLIENT=99"},
        {"TEMBREL_THREAD_POOL=" + address, "TEMBREL_THREAD_POOL_CLIENT=one"},
        {"TEMBREL_THREAD_POOL=", "TEMBREL_THREAD_POOL_CLIENT=1", "TEMBREL_CODEC_THREADS=2"},
    };
    for (const Args& environment : environments) {
        Args argv = with(with({"env"}, environment), {CODEC_PATH, "-q", "9", "-b", "128",
                                                      dir.file("in.wav"), dir.file("out.mp3")});
        RunResult result = run(argv);
        ASSERT_EQ(result.exitCode, 0) << environment[0] << ": " << result.err;
        EXPECT_EQ(result.err, "") << environment[0];
        EXPECT_TRUE(readBytes(dir.file("out.mp3")) == readBytes(dir.file("alone.mp3")))
            << environment[0];
    }
    EXPECT_EQ(threads->counters().grants, 0u);
}

// With a pool, as many threads as it could grant at once, up to the cores; the command line's
// count stands; where the pool cannot be joined, the share as without one.
TEST(CodecThreadPoolTest, ThreadsFollowThePoolsSizeUpToTheCores) {
    auto threads = ThreadPool::create(3);
    ASSERT_TRUE(threads);
    ThreadPool::Client client = threads->addClient(0);
    const std::string address = threads->environmentFor(client).at(0).second;
    const std::string number = std::to_string(client);
    struct Case {
        int commandLine;
        const char* share;
        const char* pool;
        const char* client;
        int cores;
        int threads;
        bool joined;
    };
    for (const Case& c : {Case{0, "2", address.c_str(), number.c_str(), 8, 3, true},
                          Case{0, "2", address.c_str(), number.c_str(), 2, 2, true},
                          Case{5, "2", address.c_str(), number.c_str(), 8, 5, true},
                          Case{0, "2", address.c_str(), "0", 8, 2, false},
                          Case{0, nullptr, nullptr, number.c_str(), 8, 8, false},
                          Case{0, "2", "", number.c_str(), 8, 2, false}}) {
        CodecThreads chosen = joinThreads(c.commandLine, c.share, c.pool, c.client, c.cores);
        EXPECT_EQ(chosen.threads, c.threads) << c.commandLine << " " << c.cores;
        EXPECT_EQ(chosen.pool != nullptr, c.joined) << c.client;
    }
}

// A codec killed while it holds its token: the system closes its connection, and the token is
// back before the window reaps it. The decode writes into a FIFO no one reads, so it holds its
// one token until it is killed.
TEST(CodecThreadPoolTest, ADeadCodecsTokenComesBack) {
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 44100 * 30});
    ASSERT_EQ(runCodec({"-q", "9", "-b", "128", dir.file("in.wav"), dir.file("in.mp3")}).exitCode,
              0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    int unread = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(unread, 0);
    auto threads = ThreadPool::create(2);
    ASSERT_TRUE(threads);
    ThreadPool::Client codec = threads->addClient(0);
    Args decode = withPool(*threads, codec, {"--decode", dir.file("in.mp3"), dir.file("fifo")});
    Background running(
        with({"sh", "-c", "echo $$ > \"$0\"; exec \"$@\"", dir.file("pid")}, decode));
    threads->waitUntil(codec, [](const ThreadPoolClientCounters& c) { return c.held == 1; });
    pid_t pid = std::stoi(readBytes(dir.file("pid")));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(running.finish().exitCode, -1);
    threads->waitUntil(
        codec, [](const ThreadPoolClientCounters& c) { return c.held == 0 && c.connections == 0; });
    EXPECT_EQ(threads->counters().out, 0);
    ::close(unread);
}

}  // namespace
}  // namespace tembrel::test
