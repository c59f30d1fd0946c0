/*
 * Hands out tokens that let pieces of work run, each granted over its own greeted connection to
 * the pool. acquire takes an idle connection or opens one, asks for a grant and waits; the Token's
 * release brings the connection back through giveBack for reuse. A failure after connecting marks
 * the pool lost for good, and from then on new tokens come from a local count. Tokens keep a raw
 * pointer to the client, so it must outlive them.
 */
#include "common/thread_pool_client.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "common/thread_pool_protocol.h"

namespace tembrel::pool {
namespace {

// The window's reply to a hello; nullopt when it refused or the connection failed.
std::optional<int> greet(Connection& connection, uint64_t client) {
    if (!connection.write(helloLine(client))) {
        return std::nullopt;
    }
    std::string line;
    // The bound ends a reply that never sends its newline; it then counts as a refusal.
    while (line.size() < kMaxLine) {
        std::optional<char> byte = connection.read();
        if (!byte) {
            return std::nullopt;
        }
        if (*byte == '\n') {
            return parseReply(line);
        }
        line += *byte;
    }
    return std::nullopt;
}

}  // namespace

Token::Token(Token&& other) noexcept
    : m_client(std::exchange(other.m_client, nullptr)),
      m_connection(std::move(other.m_connection)) {}

Token& Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        release();
        m_client = std::exchange(other.m_client, nullptr);
        m_connection = std::move(other.m_connection);
    }
    return *this;
}

void Token::release() {
    if (m_client != nullptr) {
        // The pointer is cleared as it is used, so a token is given back once at most.
        std::exchange(m_client, nullptr)->giveBack(std::move(m_connection));
    }
}

std::unique_ptr<ThreadPoolClient> ThreadPoolClient::connect(const std::string& address,
                                                            uint64_t client, int fallbackShare) {
    std::unique_ptr<Connection> first = Connection::open(address);
    if (!first) {
        return nullptr;
    }
    std::optional<int> tokens = greet(*first, client);
    if (!tokens) {
        return nullptr;
    }
    return std::unique_ptr<ThreadPoolClient>(
        new ThreadPoolClient(address, client, fallbackShare, *tokens, std::move(first)));
}

ThreadPoolClient::ThreadPoolClient(std::string address, uint64_t client, int fallbackShare,
                                   int poolTokens, std::unique_ptr<Connection> first)
    : m_address(std::move(address)),
      m_client(client),
      m_fallbackShare(std::max(1, fallbackShare)),
      m_poolTokens(poolTokens) {
    // connect already greeted this connection, so the first acquire can use it without another
    // hello.
    m_idle.push_back(std::move(first));
}

ThreadPoolClient::~ThreadPoolClient() = default;

bool ThreadPoolClient::lost() const {
    std::lock_guard lock(m_mutex);
    return m_lost;
}

void ThreadPoolClient::markLost() {
    std::lock_guard lock(m_mutex);
    m_lost = true;
    m_idle.clear();
}

std::unique_ptr<Connection> ThreadPoolClient::openConnection() {
    std::unique_ptr<Connection> connection = Connection::open(m_address);
    if (connection && greet(*connection, m_client)) {
        return connection;
    }
    return nullptr;
}

Token ThreadPoolClient::acquire() {
    std::unique_ptr<Connection> connection;
    {
        std::lock_guard lock(m_mutex);
        if (!m_lost && !m_idle.empty()) {
            connection = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    // Opening and waiting for the grant happen without the mutex, so other threads can still give
    // tokens back.
    if (!connection && !lost()) {
        connection = openConnection();
    }
    // The window's grant is the only answer to a request; anything else is a pool gone wrong.
    if (connection && connection->write(std::string_view(&kAcquire, 1)) &&
        connection->read() == kGranted) {
        std::lock_guard lock(m_mutex);
        ++m_atWork;
        return Token(this, std::move(connection));
    }
    markLost();
    std::unique_lock lock(m_mutex);
    // m_atWork also counts tokens the pool granted before it was lost: with a share of 2 and 3 at
    // work, this waits until two are given back.
    m_released.wait(lock, [this] { return m_atWork < m_fallbackShare; });
    ++m_atWork;
    return Token(this, nullptr);
}

void ThreadPoolClient::giveBack(std::unique_ptr<Connection> connection) {
    bool returned = connection && connection->write(std::string_view(&kRelease, 1));
    if (connection && !returned) {
        markLost();
    }
    {
        std::lock_guard lock(m_mutex);
        --m_atWork;
        // Another thread may have lost the pool meanwhile; the connection is then closed instead
        // of kept.
        if (returned && !m_lost) {
            m_idle.push_back(std::move(connection));
        }
    }
    m_released.notify_all();
}

}  // namespace tembrel::pool
