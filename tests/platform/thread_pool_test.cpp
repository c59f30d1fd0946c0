#include "platform/thread_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/thread_pool_client.h"
#include "platform/process.h"
#include "system.h"
#include "tests/support/temp_folder.h"

namespace tembrel::platform {
namespace {

using pool::ThreadPoolClient;
using pool::Token;

std::unique_ptr<ThreadPoolClient> join(const ThreadPool& threads, ThreadPool::Client client,
                                       int fallbackShare = 1) {
    std::string address = threads.environmentFor(client).at(0).second;
    return ThreadPoolClient::connect(address, client, fallbackShare);
}

// A thread that takes a token and holds it until told to give it back.
class Holder {
  public:
    explicit Holder(ThreadPoolClient& pool)
        : m_thread([this, &pool] {
              Token token = pool.acquire();
              std::unique_lock lock(m_mutex);
              m_granted = true;
              m_changed.notify_all();
              m_changed.wait(lock, [this] { return m_release; });
          }) {}
    ~Holder() {
        release();
        m_thread.join();
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_release = true;
        m_changed.notify_all();
    }
    void waitGranted() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_granted; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_granted = false;
    bool m_release = false;
    std::thread m_thread;
};

TEST(ThreadPoolTest, TokensGoOutUpToThePoolsSizeAndComeBack) {
    auto threads = ThreadPool::create(2);
    ASSERT_TRUE(threads);
    ThreadPool::Client client = threads->addClient(0);
    auto pool = join(*threads, client);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->poolTokens(), 2);
    std::optional<Token> first = pool->acquire();
    Token second = pool->acquire();
    EXPECT_EQ(threads->counters().out, 2);
    {
        Holder third(*pool);
        threads->waitUntil([](const ThreadPoolCounters& c) { return c.waiting == 1; });
        EXPECT_EQ(threads->counters(client).held, 2);
        first.reset();
        third.waitGranted();
        EXPECT_EQ(threads->counters(client).grants, 3u);
    }
    second = Token();
    threads->waitUntil([](const ThreadPoolCounters& c) { return c.out == 0; });
    ThreadPoolCounters counters = threads->counters();
    EXPECT_EQ(counters.peakOut, 2);
    EXPECT_EQ(counters.grants, 3u);
    EXPECT_FALSE(pool->lost());
}

TEST(ThreadPoolTest, OnlyItsOwnClientsJoin) {
    auto threads = ThreadPool::create(1);
    ASSERT_TRUE(threads);
    ThreadPool::Client known = threads->addClient(0);
    EXPECT_FALSE(join(*threads, known + 1)) << "never added";
    ThreadPool::Client removed = threads->addClient(0);
    threads->removeClient(removed);
    EXPECT_FALSE(join(*threads, removed)) << "removed";
    EXPECT_TRUE(join(*threads, known));
    auto entries = threads->environmentFor(known);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "TEMBREL_THREAD_POOL");
    EXPECT_EQ(entries[1].first, "TEMBREL_THREAD_POOL_CLIENT");
    EXPECT_EQ(entries[1].second, std::to_string(known));
}

// One token, held; the clients ask in this order with these priorities; once all wait, one may
// change its priority; the freed token goes to `winner`.
struct PriorityCase {
    const char* name;
    std::vector<int> priorities;
    std::optional<std::pair<size_t, int>> change;
    size_t winner;
};

class ThreadPoolPriorityTest : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(ThreadPoolPriorityTest, TheFreedTokenGoesToTheFirstInPriority) {
    const PriorityCase& param = GetParam();
    auto threads = ThreadPool::create(1);
    ASSERT_TRUE(threads);
    ThreadPool::Client owner = threads->addClient(0);
    auto ownerPool = join(*threads, owner);
    ASSERT_TRUE(ownerPool);
    std::optional<Token> held = ownerPool->acquire();
    std::vector<ThreadPool::Client> clients;
    std::vector<std::unique_ptr<ThreadPoolClient>> pools;
    std::vector<std::unique_ptr<Holder>> waiters;
    for (int priority : param.priorities) {
        clients.push_back(threads->addClient(priority));
        pools.push_back(join(*threads, clients.back()));
        ASSERT_TRUE(pools.back());
        waiters.push_back(std::make_unique<Holder>(*pools.back()));
        // One after the other, so that the order of the requests is known.
        threads->waitUntil(clients.back(),
                           [](const ThreadPoolClientCounters& c) { return c.waiting == 1; });
    }
    if (param.change) {
        threads->setPriority(clients[param.change->first], param.change->second);
    }
    held.reset();
    waiters[param.winner]->waitGranted();
    for (size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(threads->counters(clients[i]).held, i == param.winner ? 1 : 0) << i;
    }
    // Each gives its token back in turn.
    for (auto& waiter : waiters) {
        waiter->release();
    }
    waiters.clear();
    threads->waitUntil([](const ThreadPoolCounters& c) { return c.out == 0; });
    EXPECT_EQ(threads->counters().peakOut, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadPoolPriorityTest,
    ::testing::Values(PriorityCase{"LowestValue", {5, 1, 3}, std::nullopt, 1},
                      PriorityCase{"EqualsInTheOrderAsked", {2, 2, 2}, std::nullopt, 0},
                      PriorityCase{
                          "ChangedWhileWaiting", {5, 1, 3}, std::pair<size_t, int>{2, 0}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// What the window adds to a codec's environment for that client.
std::vector<EnvironmentVariable> poolEnvironment(const ThreadPool& pool,
                                                 ThreadPool::Client client) {
    std::vector<EnvironmentVariable> variables;
    for (const auto& [name, value] : pool.environmentFor(client)) {
        variables.push_back({name, value});
    }
    return variables;
}

// A codec that dies holding tokens: the system closes its connections, which give them back
// without the window doing anything.
TEST(ThreadPoolTest, ADeadClientsTokensComeBack) {
    auto threads = ThreadPool::create(3);
    ASSERT_TRUE(threads);
    ThreadPool::Client client = threads->addClient(0);
    Command command{testing::poolClientPath(), {"die", "2"}, "", poolEnvironment(*threads, client)};
    auto process = startCommand(command);
    ASSERT_TRUE(process);
    ProcessStatus status = waitProcess(*process);
    EXPECT_EQ(status.code, 9) << "3: the pool could not be reached";
    threads->waitUntil(client, [](const ThreadPoolClientCounters& c) {
        return c.grants == 2 && c.held == 0 && c.connections == 0;
    });
    EXPECT_EQ(threads->counters().out, 0);
    EXPECT_EQ(threads->removeClient(client).grants, 2u);
}

// The window removes a client when it reaps its codec: whatever it held is back at once.
TEST(ThreadPoolTest, ARemovedClientsTokensComeBackAtOnce) {
    auto threads = ThreadPool::create(3);
    ASSERT_TRUE(threads);
    ThreadPool::Client client = threads->addClient(0);
    auto process = startCommand(
        Command{testing::poolClientPath(), {"hold", "2"}, "", poolEnvironment(*threads, client)});
    ASSERT_TRUE(process);
    threads->waitUntil(client, [](const ThreadPoolClientCounters& c) { return c.held == 2; });
    EXPECT_EQ(threads->removeClient(client).held, 2);
    EXPECT_EQ(threads->counters().out, 0);
    stopProcess(*process);
}

// One second of a 16-bit mono WAV at 8 kHz, a square wave.
void writeShortWav(const std::string& path) {
    const uint32_t samples = 8000;
    std::string bytes = "RIFF";
    auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put(36 + samples * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
    bytes += "data";
    put(samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        put((i / 10) % 2 == 0 ? 0x2000 : 0xE000, 2);
    }
    std::ofstream(test::nativePath(path), std::ios::binary) << bytes;
}

// The real codec, started with the pool's entries in its environment, takes one token for an
// encode that is not cut into segments and one for a decode, and gives them back.
TEST(ThreadPoolTest, TheCodecTakesATokenPerPieceOfWork) {
    test::TempFolder dir;
    writeShortWav(dir.file("in.wav"));
    auto threads = ThreadPool::create(2);
    ASSERT_TRUE(threads);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-q", "9", "-b", "32", dir.file("in.wav"), dir.file("out.mp3")},
          std::vector<std::string>{"--decode", dir.file("out.mp3"), dir.file("out.wav")}}) {
        ThreadPool::Client client = threads->addClient(0);
        auto status = runCommand(
            Command{testing::codecPath(), arguments, "", poolEnvironment(*threads, client)});
        ASSERT_TRUE(status);
        EXPECT_EQ(status->code, 0) << arguments[0];
        ThreadPoolClientCounters counters = threads->removeClient(client);
        EXPECT_EQ(counters.grants, 1u) << arguments[0];
    }
    EXPECT_TRUE(std::filesystem::exists(test::nativePath(dir.file("out.wav"))));
}

// The pool ends while a codec waits for a token: it goes on with its share, and nothing hangs.
TEST(ThreadPoolTest, ClientsGoOnWhenThePoolEnds) {
    auto threads = ThreadPool::create(1);
    ASSERT_TRUE(threads);
    ThreadPool::Client first = threads->addClient(0);
    ThreadPool::Client second = threads->addClient(0);
    auto holding = join(*threads, first);
    auto waiting = join(*threads, second);
    ASSERT_TRUE(holding && waiting);
    std::optional<Token> held = holding->acquire();
    {
        Holder waiter(*waiting);
        threads->waitUntil([](const ThreadPoolCounters& c) { return c.waiting == 1; });
        threads.reset();
        waiter.waitGranted();
    }
    EXPECT_TRUE(waiting->lost());
    held.reset();
    EXPECT_TRUE(holding->lost());
    // Lost, a client still counts what is at work against its share.
    Token again = holding->acquire();
}

}  // namespace
}  // namespace tembrel::platform
