#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tembrel::platform {

struct ThreadPoolCounters {
    int tokens = 0;       // the pool's size
    int out = 0;          // held by codecs now
    int waiting = 0;      // requests not granted yet
    int peakOut = 0;      // the most ever held at once
    uint64_t grants = 0;  // tokens granted so far
};

struct ThreadPoolClientCounters {
    int held = 0;
    int waiting = 0;
    int peakHeld = 0;
    uint64_t grants = 0;
    int connections = 0;  // open now
};

// The window's pool of threads, shared by every codec it starts (common/thread_pool_protocol.h):
// N tokens, one per piece of work at once. Each codec is a client, known by the number the
// window hands it in its environment. While several wait, a freed token goes to the client of
// the lowest priority value, and among its equals to the request made first. A served
// connection that closes gives back what it held; a client removed gives back everything at
// once and is refused from then on. Only the user who made the pool can reach it. No Qt; one
// file per system for the transport (posix/, win32/).
class ThreadPool {
  public:
    using Client = uint64_t;
    using EnvironmentEntry = std::pair<std::string, std::string>;

    // nullptr when the system cannot make it: the codecs then run on their shares.
    static std::unique_ptr<ThreadPool> create(int tokens);
    // Closes every connection: codecs still at work go on with their shares.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // A new client, before its codec starts.
    Client addClient(int priority);
    // What to add to that codec's environment (the pool's address and the client's number).
    std::vector<EnvironmentEntry> environmentFor(Client client) const;
    // May change while the codec runs; it counts from the next token freed.
    void setPriority(Client client, int priority);
    // Once its codec has been reaped (or before it starts, to give up on it): its tokens come
    // back at once, its connections are closed, and its counters are the last ones.
    ThreadPoolClientCounters removeClient(Client client);

    ThreadPoolCounters counters() const;
    // Zero for a client the pool does not know (never added, or removed).
    ThreadPoolClientCounters counters(Client client) const;
    // Blocks until the condition holds, tested at each change of the counters.
    void waitUntil(const std::function<bool(const ThreadPoolCounters&)>& condition) const;
    void waitUntil(Client client,
                   const std::function<bool(const ThreadPoolClientCounters&)>& condition) const;

    class State;

  private:
    explicit ThreadPool(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace tembrel::platform
