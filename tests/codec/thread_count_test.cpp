/*
 * Checks in one table how chooseThreads settles a thread count from a command-line number, an
 * environment string and the core count.
 */
#include "codec/encode/thread_count.h"

#include <gtest/gtest.h>

namespace tembrel {
namespace {

TEST(ThreadCount, CommandLineThenEnvironmentUpToTheCoresThenCores) {
    struct Case {
        int fromCommandLine;
        const char* fromEnvironment;
        int cores;
        int threads;
    };
    // A command-line count may exceed the cores (9 on 3 stays 9), an environment one may not (15
    // on 3 gives 3); 5000 on 2000 cores gives 1024.
    for (const Case& c :
         {Case{3, "7", 16, 3}, Case{0, "7", 16, 7}, Case{0, nullptr, 16, 16}, Case{0, "", 16, 16},
          Case{0, "0", 16, 16}, Case{0, "-2", 16, 16}, Case{0, "4x", 16, 16}, Case{0, " 4", 16, 16},
          Case{0, "99999999999", 16, 16}, Case{0, "5000", 2000, 1024}, Case{0, "15", 3, 3},
          Case{0, "2", 0, 1}, Case{9, nullptr, 3, 9}, Case{0, nullptr, 0, 1}}) {
        EXPECT_EQ(chooseThreads(c.fromCommandLine, c.fromEnvironment, c.cores), c.threads)
            << c.fromCommandLine << " " << (c.fromEnvironment ? c.fromEnvironment : "(unset)")
            << " " << c.cores;
    }
}

}  // namespace
}  // namespace tembrel
