#include "conversion/codec_threads.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tembrel {
namespace {

TEST(CodecThreads, TheCoresAreSharedAmongTheRunsThatCanBeInFlight) {
    struct Case {
        int cores;
        int entriesLeft;
        int threads;
    };
    for (const Case& c :
         {Case{16, 1, 16}, Case{16, 2, 8}, Case{16, 3, 5}, Case{16, 5, 3}, Case{16, 16, 1},
          Case{16, 100, 1}, Case{1, 4, 1}, Case{8, 0, 8}, Case{0, 3, 1}}) {
        EXPECT_EQ(codecThreadShare(c.cores, c.entriesLeft), c.threads)
            << c.cores << " cores, " << c.entriesLeft << " entries left";
    }
}

// With L entries left, the runs in flight are for those L entries, at most one per core, and
// each started when at least L entries were left: the share never grows with more entries
// left, and a full set of runs at the share for L fits into the cores.
TEST(CodecThreads, RunsInFlightTogetherNeverHoldMoreThreadsThanCores) {
    for (int cores : {1, 2, 7, 15, 16}) {
        for (int left = 1; left <= 40; ++left) {
            EXPECT_LE(codecThreadShare(cores, left + 1), codecThreadShare(cores, left));
            EXPECT_LE(std::min(left, cores) * codecThreadShare(cores, left), cores)
                << cores << " cores, " << left << " entries left";
        }
    }
}

}  // namespace
}  // namespace tembrel
