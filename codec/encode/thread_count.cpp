#include "codec/encode/thread_count.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "common/thread_pool_protocol.h"

namespace tembrel {
namespace {

constexpr int kMaxThreads = 1024;

}  // namespace

int chooseThreads(int fromCommandLine, const char* fromEnvironment, int cores) {
    if (fromCommandLine > 0) {
        return std::min(fromCommandLine, kMaxThreads);
    }
    if (fromEnvironment != nullptr) {
        const char* end = fromEnvironment + std::strlen(fromEnvironment);
        int value = 0;
        auto [rest, error] = std::from_chars(fromEnvironment, end, value);
        // The window's share, counted from the cores the window may run on: no more than this
        // process may run on, where more threads would only take turns on the same cores.
        if (error == std::errc() && rest == end && value > 0) {
            return std::min({value, kMaxThreads, std::max(cores, 1)});
        }
    }
    return std::clamp(cores, 1, kMaxThreads);
}

CodecThreads joinThreads(int fromCommandLine, const char* threadsVariable, const char* poolVariable,
                         const char* clientVariable, int cores) {
    CodecThreads result;
    result.threads = chooseThreads(fromCommandLine, threadsVariable, cores);
    std::optional<uint64_t> client =
        clientVariable != nullptr ? pool::parseClient(clientVariable) : std::nullopt;
    if (poolVariable == nullptr || poolVariable[0] == '\0' || !client) {
        return result;
    }
    result.pool = pool::ThreadPoolClient::connect(poolVariable, *client, result.threads);
    if (result.pool && fromCommandLine <= 0) {
        result.threads = std::min({result.pool->poolTokens(), std::clamp(cores, 1, kMaxThreads)});
    }
    return result;
}

}  // namespace tembrel
