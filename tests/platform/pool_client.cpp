// A codec's side of the window's pool, and nothing else: it joins the pool named in its
// environment, takes COUNT tokens, then either ends at once without giving them back, as a
// codec that crashes does ("die COUNT"), or holds them until it is stopped ("hold COUNT").
// Exits 3 when the pool cannot be reached.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/codec_environment.h"
#include "common/thread_pool_client.h"
#include "common/thread_pool_protocol.h"

int main(int argc, char** argv) {
    using namespace tembrel;
    if (argc != 3) {
        return 2;
    }
    const char* address = std::getenv(std::string(kThreadPoolVariable).c_str());
    const char* client = std::getenv(std::string(kThreadPoolClientVariable).c_str());
    auto number = client != nullptr ? pool::parseClient(client) : std::nullopt;
    auto pool = address != nullptr && number ? pool::ThreadPoolClient::connect(address, *number, 1)
                                             : nullptr;
    if (!pool) {
        return 3;
    }
    std::vector<pool::Token> tokens;
    for (int i = 0; i < std::atoi(argv[2]); ++i) {
        tokens.push_back(pool->acquire());
    }
    if (std::string(argv[1]) == "die") {
        std::_Exit(9);
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}
