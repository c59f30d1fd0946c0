/*
 * Shares a fixed number of tokens among codec processes that connect through a local listener. A
 * client is registered first and its environment entries passed to the codec, whose connection
 * opens with a hello line naming that client; after the reply, it asks for and gives back its
 * token with single bytes. One mutex guards the clients, connections and counters, and one
 * condition variable announces their changes, both to connection threads waiting for a grant and
 * to callers of waitUntil. A token comes back by a release, by the end of the connection or by
 * removal of the client, and each of these passes it on at once.
 */
#include "platform/thread_pool.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "common/codec_environment.h"
#include "common/thread_pool_protocol.h"
#include "platform/thread_pool_transport.h"

namespace tembrel::platform {

using pool_transport::Listener;
using pool_transport::Stream;

// One thread accepts; each connection has a thread of its own, which answers its codec's
// requests in order (a connection holds at most one token, so nothing else is ever pending).
class ThreadPool::State {
  public:
    State(int tokens, std::unique_ptr<Listener> listener) : m_listener(std::move(listener)) {
        // Set before the acceptor starts and not changed afterwards, which lets serve read it
        // without the lock.
        m_counters.tokens = tokens;
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    // The order matters: the flag and the interrupts go out first, to end blocked reads and grant
    // waits, and the lock is let go before the joins, because connection threads need it to
    // finish. The acceptor is joined before the sessions are walked, as it alone adds and erases
    // them.
    ~State() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            for (Session& session : m_sessions) {
                // Null once the session's own thread has closed it.
                if (session.stream) {
                    session.stream->interrupt();
                }
            }
        }
        m_changed.notify_all();
        m_listener->interrupt();
        m_acceptor.join();
        for (Session& session : m_sessions) {
            session.thread.join();
        }
    }

    const std::string& address() const { return m_listener->address(); }

    Client addClient(int priority) {
        std::lock_guard lock(m_mutex);
        // Ids count up from 1 and are not handed out again on removal, so a late hello for a
        // removed client finds no entry.
        Client client = m_nextClient++;
        m_clients[client].priority = priority;
        return client;
    }

    // Tokens already held stay where they are; the new value counts from the next grant. No grant
    // pass is needed here, since requests wait only while every token is out. An unknown client is
    // ignored.
    void setPriority(Client client, int priority) {
        std::lock_guard lock(m_mutex);
        auto found = m_clients.find(client);
        if (found != m_clients.end()) {
            found->second.priority = priority;
        }
    }

    ThreadPoolClientCounters removeClient(Client client) {
        ThreadPoolClientCounters last;
        {
            std::lock_guard lock(m_mutex);
            auto found = m_clients.find(client);
            if (found == m_clients.end()) {
                return last;
            }
            // Copied before the connections are dropped, so the result still shows the tokens held
            // and requests waiting at the moment of removal.
            last = found->second.counters;
            for (auto& [id, connection] : m_connections) {
                if (connection.client == client) {
                    // Clears the waiting mark before the client is erased; grantLocked looks up
                    // the client of each waiting connection with at(), which would throw
                    // otherwise. The entry itself stays until the connection's own thread erases
                    // it.
                    dropLocked(connection);
                    connection.closed = true;
                    connection.stream->interrupt();
                }
            }
            m_clients.erase(found);
            grantLocked();
        }
        m_changed.notify_all();
        return last;
    }

    ThreadPoolCounters counters() const {
        std::lock_guard lock(m_mutex);
        return m_counters;
    }

    ThreadPoolClientCounters counters(Client client) const {
        std::lock_guard lock(m_mutex);
        return clientCountersLocked(client);
    }

    // The condition runs with the mutex held, so it must not call back into the pool: that would
    // lock the same mutex twice. It is tested again after each announced change, with no time
    // limit.
    void waitUntil(const std::function<bool(const ThreadPoolCounters&)>& condition) const {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return condition(m_counters); });
    }

    // Once the client is removed, the condition sees default counters, so it should be one that
    // these can satisfy if removal is possible during the wait.
    void waitUntil(Client client,
                   const std::function<bool(const ThreadPoolClientCounters&)>& condition) const {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return condition(clientCountersLocked(client)); });
    }

  private:
    struct ClientState {
        int priority = 0;
        ThreadPoolClientCounters counters;
    };
    struct Connection {
        Client client = 0;
        // Not owned: the Session owns it and closes it only after serve has erased this
        // connection.
        Stream* stream = nullptr;
        // Holding and waiting are never both true; the pool's out and waiting counters are the
        // sums of these two marks over all connections.
        bool holding = false;
        bool waiting = false;
        bool closed = false;  // its client was removed
        uint64_t asked = 0;   // the order of its request
    };
    struct Session {
        std::unique_ptr<Stream> stream;
        std::thread thread;
        bool done = false;
    };

    // As with the other methods named Locked, the caller holds m_mutex.
    ThreadPoolClientCounters clientCountersLocked(Client client) const {
        auto found = m_clients.find(client);
        return found == m_clients.end() ? ThreadPoolClientCounters{} : found->second.counters;
    }

    // Frees what the connection holds or asks for.
    void dropLocked(Connection& connection) {
        auto found = m_clients.find(connection.client);
        ThreadPoolClientCounters* client =
            found == m_clients.end() ? nullptr : &found->second.counters;
        if (connection.holding) {
            connection.holding = false;
            --m_counters.out;
            if (client != nullptr) {
                --client->held;
            }
        }
        if (connection.waiting) {
            connection.waiting = false;
            --m_counters.waiting;
            if (client != nullptr) {
                --client->waiting;
            }
        }
    }

    // Hands free tokens to the waiting requests, the lowest priority value first, then the
    // oldest request.
    void grantLocked() {
        while (m_counters.out < m_counters.tokens) {
            Connection* best = nullptr;
            int bestPriority = 0;
            for (auto& [id, connection] : m_connections) {
                if (!connection.waiting) {
                    continue;
                }
                int priority = m_clients.at(connection.client).priority;
                if (best == nullptr || priority < bestPriority ||
                    (priority == bestPriority && connection.asked < best->asked)) {
                    best = &connection;
                    bestPriority = priority;
                }
            }
            if (best == nullptr) {
                return;
            }
            ThreadPoolClientCounters& client = m_clients.at(best->client).counters;
            best->waiting = false;
            best->holding = true;
            --m_counters.waiting;
            --client.waiting;
            ++m_counters.out;
            ++client.held;
            ++m_counters.grants;
            ++client.grants;
            m_counters.peakOut = std::max(m_counters.peakOut, m_counters.out);
            client.peakHeld = std::max(client.peakHeld, client.held);
        }
    }

    void acceptLoop() {
        for (;;) {
            std::unique_ptr<Stream> stream = m_listener->accept();
            std::lock_guard lock(m_mutex);
            // No stream means the listener is done: no new connections are taken, while those
            // already open go on.
            if (!stream || m_stopping) {
                return;
            }
            // The threads of connections that have ended, joined as new ones come.
            for (auto it = m_sessions.begin(); it != m_sessions.end();) {
                // The thread sets this mark under the mutex as its last step, so once it is seen
                // here the thread needs the lock no more, and joining it with the lock held cannot
                // deadlock.
                if (it->done) {
                    it->thread.join();
                    it = m_sessions.erase(it);
                } else {
                    ++it;
                }
            }
            // A list keeps this reference valid while other sessions come and go. The lock held
            // here also keeps the new thread from marking itself done before its thread object is
            // stored.
            Session& session = m_sessions.emplace_back();
            session.stream = std::move(stream);
            session.thread = std::thread([this, &session] {
                serve(*session.stream);
                // Closed here, so that the codec sees the end at once.
                std::lock_guard done(m_mutex);
                session.stream.reset();
                session.done = true;
            });
        }
    }

    std::optional<Client> readHello(Stream& stream) {
        std::string line;
        // Bounds what a peer can make us store: a line may have at most kMaxLine - 1 characters
        // before its newline.
        while (line.size() < pool::kMaxLine) {
            std::optional<char> byte = stream.read();
            if (!byte) {
                return std::nullopt;
            }
            if (*byte == '\n') {
                return pool::parseHello(line);
            }
            line += *byte;
        }
        return std::nullopt;
    }

    void serve(Stream& stream) {
        std::optional<Client> client = readHello(stream);
        uint64_t id = 0;
        {
            std::lock_guard lock(m_mutex);
            if (!client || m_stopping || !m_clients.contains(*client)) {
                // Nothing has been registered yet, so there is nothing to undo.
                return;
            }
            id = m_nextConnection++;
            m_connections[id] = Connection{*client, &stream};
            ++m_clients[*client].counters.connections;
        }
        m_changed.notify_all();
        if (stream.write(pool::replyLine(m_counters.tokens))) {
            while (answer(stream, id)) {
            }
        }
        {
            // Reached however the connection ended, so a codec that dies with a token gives it
            // back here and the next waiting request gets it.
            std::lock_guard lock(m_mutex);
            Connection& connection = m_connections.at(id);
            dropLocked(connection);
            auto found = m_clients.find(connection.client);
            // The client may have been removed in the meantime, and its counters with it.
            if (found != m_clients.end()) {
                --found->second.counters.connections;
            }
            m_connections.erase(id);
            grantLocked();
        }
        m_changed.notify_all();
    }

    // One request of the codec's; false when the connection is to end.
    bool answer(Stream& stream, uint64_t id) {
        // Read without the lock, since this blocks until the codec sends something or the stream
        // is interrupted.
        std::optional<char> request = stream.read();
        std::unique_lock lock(m_mutex);
        Connection& connection = m_connections.at(id);
        if (!request || connection.closed || m_stopping) {
            return false;
        }
        // A release gets no reply.
        if (*request == pool::kRelease && connection.holding) {
            dropLocked(connection);
            grantLocked();
            lock.unlock();
            m_changed.notify_all();
            return true;
        }
        // An unknown byte, a release with nothing held or a second acquire breaks the protocol and
        // ends the connection.
        if (*request != pool::kAcquire || connection.holding || connection.waiting) {
            return false;
        }
        ThreadPoolClientCounters& client = m_clients.at(connection.client).counters;
        connection.waiting = true;
        connection.asked = m_nextRequest++;
        ++m_counters.waiting;
        ++client.waiting;
        grantLocked();
        m_changed.notify_all();
        // Gives up the mutex while asleep. When a token was free, grantLocked has already set
        // holding and this returns at once.
        m_changed.wait(lock, [&] { return connection.holding || connection.closed || m_stopping; });
        if (!connection.holding) {
            return false;
        }
        // Written without the lock, so a slow codec holds up no one else; if the write fails,
        // serve takes the token back.
        lock.unlock();
        return stream.write(std::string_view(&pool::kGranted, 1));
    }

    std::unique_ptr<Listener> m_listener;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    ThreadPoolCounters m_counters;
    std::map<Client, ClientState> m_clients;
    std::map<uint64_t, Connection> m_connections;
    // Only the acceptor adds or erases entries, under the mutex.
    std::list<Session> m_sessions;
    Client m_nextClient = 1;
    uint64_t m_nextConnection = 1;
    uint64_t m_nextRequest = 1;
    bool m_stopping = false;
    std::thread m_acceptor;
};

std::unique_ptr<ThreadPool> ThreadPool::create(int tokens) {
    std::unique_ptr<Listener> listener = pool_transport::createListener();
    if (!listener) {
        return nullptr;
    }
    // Zero or a negative number becomes 1, since without any token every request would wait until
    // its client or the pool ends.
    return std::unique_ptr<ThreadPool>(
        new ThreadPool(std::make_unique<State>(std::max(1, tokens), std::move(listener))));
}

ThreadPool::ThreadPool(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// Defaulted here, where State is a complete type that unique_ptr can delete; it blocks until all
// the pool's threads have been joined.
ThreadPool::~ThreadPool() = default;

ThreadPool::Client ThreadPool::addClient(int priority) {
    return m_state->addClient(priority);
}

std::vector<ThreadPool::EnvironmentEntry> ThreadPool::environmentFor(Client client) const {
    // The id goes as decimal text, so client 3 gets "3".
    return {{std::string(kThreadPoolVariable), m_state->address()},
            {std::string(kThreadPoolClientVariable), std::to_string(client)}};
}

void ThreadPool::setPriority(Client client, int priority) {
    m_state->setPriority(client, priority);
}

ThreadPoolClientCounters ThreadPool::removeClient(Client client) {
    return m_state->removeClient(client);
}

ThreadPoolCounters ThreadPool::counters() const {
    return m_state->counters();
}

ThreadPoolClientCounters ThreadPool::counters(Client client) const {
    return m_state->counters(client);
}

void ThreadPool::waitUntil(const std::function<bool(const ThreadPoolCounters&)>& condition) const {
    m_state->waitUntil(condition);
}

void ThreadPool::waitUntil(
    Client client, const std::function<bool(const ThreadPoolClientCounters&)>& condition) const {
    m_state->waitUntil(client, condition);
}

}  // namespace tembrel::platform
