#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/thread_pool_connection.h"

namespace tembrel::pool {

class ThreadPoolClient;

// One piece of work's right to run, given back when it goes out of scope. An empty token (no
// pool) holds nothing.
class Token {
  public:
    Token() = default;
    Token(Token&& other) noexcept;
    Token& operator=(Token&& other) noexcept;
    ~Token() { release(); }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

  private:
    friend class ThreadPoolClient;
    Token(ThreadPoolClient* client, std::unique_ptr<Connection> connection)
        : m_client(client), m_connection(std::move(connection)) {}
    void release();

    ThreadPoolClient* m_client = nullptr;
    std::unique_ptr<Connection> m_connection;  // null: a token of the fallback share
};

// A codec's side of the window's pool (thread_pool_protocol.h). Threads of the codec take
// tokens at once; each token has its own connection, kept open for the next one. Once the pool
// is lost (the window closed it, or a connection failed), no more is asked of it: at most
// `fallbackShare` pieces are at work at once, those begun with the pool's tokens included.
class ThreadPoolClient {
  public:
    // nullptr when the pool cannot be reached or does not know this client.
    static std::unique_ptr<ThreadPoolClient> connect(const std::string& address, uint64_t client,
                                                     int fallbackShare);
    ~ThreadPoolClient();
    ThreadPoolClient(const ThreadPoolClient&) = delete;
    ThreadPoolClient& operator=(const ThreadPoolClient&) = delete;

    // The pool's size as the window told it.
    int poolTokens() const { return m_poolTokens; }
    // Blocks until the pool grants a token (or, the pool lost, the share has room).
    Token acquire();
    bool lost() const;

  private:
    friend class Token;
    ThreadPoolClient(std::string address, uint64_t client, int fallbackShare, int poolTokens,
                     std::unique_ptr<Connection> first);
    std::unique_ptr<Connection> openConnection();
    void giveBack(std::unique_ptr<Connection> connection);
    void markLost();

    const std::string m_address;
    const uint64_t m_client;
    const int m_fallbackShare;
    const int m_poolTokens;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<std::unique_ptr<Connection>> m_idle;
    int m_atWork = 0;
    bool m_lost = false;
};

// A token of the pool, or an empty one where there is no pool.
inline Token takeToken(ThreadPoolClient* pool) {
    return pool != nullptr ? pool->acquire() : Token();
}

}  // namespace tembrel::pool
