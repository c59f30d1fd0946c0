#include "conversion/ahead/codec_threads.h"

#include <gtest/gtest.h>

#include <vector>

#include "conversion/ahead/codec_budget.h"

namespace tembrel {
namespace {

TEST(CodecThreads, TheFreeThreadsAreSharedAmongTheEntriesFromHereOn) {
    struct Case {
        int freeThreads;
        int entriesFromHere;
        int threads;
    };
    for (const Case& c :
         {Case{16, 1, 16}, Case{16, 2, 8}, Case{16, 3, 6}, Case{16, 5, 4}, Case{16, 15, 2},
          Case{16, 16, 1}, Case{16, 100, 1}, Case{1, 4, 1}, Case{8, 0, 8}, Case{0, 3, 1}}) {
        EXPECT_EQ(codecThreadShare(c.freeThreads, c.entriesFromHere), c.threads)
            << c.freeThreads << " free, " << c.entriesFromHere << " entries from here";
    }
}

// A run's entries started one after another, each with its share of what the earlier ones
// left: every core is given out and no more, and no entry gets more than one before it (the
// run waits for the first ones first).
TEST(CodecBudget, EntriesStartedInTurnTakeEveryCoreAndNoMore) {
    for (int cores : {1, 2, 3, 7, 15, 16}) {
        for (int entries = 1; entries <= 40; ++entries) {
            CodecBudget budget(cores);
            std::vector<int> shares;
            for (int entry = 0; entry < entries && budget.freeThreads() > 0; ++entry) {
                const int share = budget.shareFor(entries - entry);
                ASSERT_TRUE(budget.take(share)) << cores << " cores, entry " << entry;
                shares.push_back(share);
            }
            SCOPED_TRACE(testing::Message() << cores << " cores, " << entries << " entries");
            EXPECT_EQ(budget.threadsInUse(), cores);
            EXPECT_EQ(budget.shareFor(1), 0);
            EXPECT_FALSE(budget.take(1));
            for (std::size_t i = 1; i < shares.size(); ++i) {
                EXPECT_GE(shares[i - 1], shares[i]);
            }
            EXPECT_EQ(static_cast<int>(shares.size()), entries < cores ? entries : cores);
        }
    }
}

TEST(CodecBudget, ThreadsGivenBackAreFreeAgain) {
    CodecBudget budget(4);
    ASSERT_TRUE(budget.take(3));
    EXPECT_FALSE(budget.take(2));
    EXPECT_EQ(budget.shareFor(1), 1);
    budget.giveBack(3);
    EXPECT_EQ(budget.freeThreads(), 4);
    EXPECT_EQ(budget.shareFor(2), 2);
    budget.giveBack(1);  // more than held leaves none in use, never fewer
    EXPECT_EQ(budget.threadsInUse(), 0);
    EXPECT_EQ(CodecBudget(0).cores(), 1);
}

// Through the window's pool a codec run holds a place, not its threads: twice the cores of
// them may be in flight, each given the share of every core for the case it loses the pool.
// Only a budget that holds nothing changes over.
TEST(CodecBudget, ThroughThePoolARunHoldsAPlaceAndItsShareCountsEveryCore) {
    CodecBudget held(3);
    ASSERT_TRUE(held.take(1));
    held.shareThroughPool();
    EXPECT_FALSE(held.pooled());

    CodecBudget budget(3);
    budget.shareThroughPool();
    ASSERT_TRUE(budget.pooled());
    for (int run = 0; run < 6; ++run) {
        EXPECT_EQ(budget.shareFor(CodecKind::Encode, 2), 2) << "run " << run;
        ASSERT_TRUE(budget.take(budget.holding(3))) << "run " << run;
    }
    EXPECT_FALSE(budget.take(budget.holding(1)));
    EXPECT_EQ(budget.shareFor(CodecKind::Decode, 1), 1);
    budget.giveBack(budget.holding(3));
    EXPECT_TRUE(budget.take(1));
}

}  // namespace
}  // namespace tembrel
