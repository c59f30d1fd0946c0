#pragma once

#include <memory>

#include "common/thread_pool_client.h"

namespace tembrel {

// The encoder threads of one run: the command line's count when given, else the environment's
// TEMBREL_CODEC_THREADS when it is a positive number (at most the cores the codec may run on),
// else those cores.
int chooseThreads(int fromCommandLine, const char* fromEnvironment, int cores);

struct CodecThreads {
    int threads = 1;
    // The window's pool, which each piece of work takes a token from; null when none was named
    // or it cannot be reached: then nothing waits.
    std::unique_ptr<pool::ThreadPoolClient> pool;
};

// With the window's pool (its address and this codec's client number from the environment):
// as many threads as the pool could grant at once, at most the cores (or the command line's
// count), and the share chooseThreads gives for when the pool is lost. Without it, or where it
// cannot be reached: chooseThreads alone.
CodecThreads joinThreads(int fromCommandLine, const char* threadsVariable, const char* poolVariable,
                         const char* clientVariable, int cores);

}  // namespace tembrel
