// Work ahead changes nothing that a run shows or leaves: each scenario runs once without it and
// once with it, and everything seen from the outside must be the same.
#include "conversion/ahead/work_ahead.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "conversion/batch_run.h"
#include "tests/conversion/fakes.h"

namespace tembrel {
namespace {

using testing::CodecOutcome;
using testing::FakeAhead;
using testing::FakePlatform;
using testing::FakeWindow;
using Texts = std::vector<std::string>;

// Everything one run works on. Each run gets a fresh one, so the run with work ahead cannot see
// files or list changes of the run without it. Scheduled handlers hold references into it, so it
// must outlive runBatch.
struct World {
    FakeWindow window;
    FakePlatform platform;
};

// Most rows fill this by position, so the order of the fields matters: a lone false after the
// arrange function sets expectTaken.
struct Scenario {
    const char* name;
    // Makes the files, fills the list and may schedule what happens in the pauses.
    std::function<void(World&)> arrange;
    // Whether work ahead must have brought in at least one output.
    bool expectTaken = true;
    // What the row looks at besides the comparison, on the run with work ahead.
    std::function<void(World&, FakeAhead&)> check = nullptr;
};

// What the outside sees of a run.
struct Outcome {
    Texts status;
    Texts messages;
    std::map<std::string, std::string> files;
    Texts filesByTime;  // every file, in the order of its modification time
    Texts sourceDeletions;
    std::string error;
    // The default comparison takes in a newly added field by itself. The printer below does not,
    // so a field missing there could make a failure whose two printed sides look alike.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest uses this to show both outcomes when the comparison fails.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << "status:";
    for (const auto& text : outcome.status)
        out << " [" << text << "]";
    out << "\nmessages:";
    for (const auto& text : outcome.messages)
        out << " [" << text << "]";
    out << "\nfiles:";
    for (const auto& [path, text] : outcome.files)
        out << " " << path << "=" << text;
    out << "\nby time:";
    for (const auto& path : outcome.filesByTime)
        out << " " << path;
    out << "\ndeleted:";
    for (const auto& path : outcome.sourceDeletions)
        out << " " << path;
    return out << "\nerror: " << outcome.error;
}

enum class Ahead { Off, Shares, Pool };

Outcome run(const Scenario& scenario, Ahead mode) {
    World world;
    std::unique_ptr<FakeAhead> ahead;
    const bool withAhead = mode != Ahead::Off;
    if (withAhead) {
        ahead = std::make_unique<FakeAhead>(world.platform);
        ahead->pooled = mode == Ahead::Pool;
        world.platform.ahead = ahead.get();
    }
    scenario.arrange(world);
    Outcome outcome;
    try {
        runBatch(world.window, world.platform, PathStyle::posix());
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    outcome.status = world.window.statusHistory;
    outcome.messages = world.platform.messages;
    // What other processes left in the folder is for the rows that plant it to look at.
    for (const auto& [path, text] : world.platform.files) {
        if (path.find("/.ahead~") == std::string::npos) {
            outcome.files[path] = text;
        }
    }
    for (const std::string& path : world.platform.filesByTime()) {
        if (path.find("/.ahead~") == std::string::npos) {
            outcome.filesByTime.push_back(path);
        }
    }
    for (const std::string& event : world.platform.events) {
        // The run's own temporaries are its business; deleted sources are the user's.
        if (event.rfind("delete ", 0) == 0 && event.find("/bak") == std::string::npos &&
            event.find("/.ahead-") == std::string::npos) {
            outcome.sourceDeletions.push_back(event);
        }
    }
    if (withAhead) {
        EXPECT_EQ(ahead->runningNow(), 0) << "a codec of the work ahead is still running";
        EXPECT_TRUE(ahead->temporariesLeft().empty()) << "a temporary of the work ahead is left";
        if (mode == Ahead::Shares) {
            EXPECT_LE(ahead->mostRunning, ahead->cores);
            EXPECT_LE(ahead->mostThreads, ahead->cores);
        } else {
            // Through the pool no more pieces work at once than its threads, whatever runs;
            // the jobs are bounded by their count.
            EXPECT_LE(ahead->mostRunning, 2 * ahead->cores);
        }
        if (scenario.expectTaken) {
            EXPECT_GT(ahead->taken, 0) << "work ahead brought nothing in";
        }
        if (scenario.check) {
            scenario.check(world, *ahead);
        }
    }
    return outcome;
}

void encodeWith(World& w, ConversionMode mode) {
    w.window.mode = mode;
    w.window.quality = "Normal quality, normal speed";
    w.window.bitrate = "96  Kbit/s";
}

// The fake background codec of the row's run with work ahead; null in the run without.
FakeAhead* aheadOf(World& w) {
    // A dynamic_cast of a null pointer gives null, so callers have to test the result before they
    // use it.
    return dynamic_cast<FakeAhead*>(w.platform.ahead);
}

// Counting from 100 keeps the names equally long, so their alphabetical order is also the list
// order. Each file holds its own path, and the fake codec wraps the source's content, so an output
// tells which source it came from.
void listFiles(World& w, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string name = "/in/" + std::to_string(100 + i) + ".mp3";
        w.platform.addFile(name, name);
        w.window.entries.push_back(name);
    }
}

const Scenario kScenarios[] = {
    {"DecodeThreeAndDeleteThem",
     [](World& w) {
         for (const char* name : {"/in/a.mp3", "/in/b.mp3", "/in/c.mp3"}) {
             w.platform.addFile(name, name);
             w.window.entries.push_back(name);
         }
         w.window.deleteSources = true;
     }},
    {"EncodeWithAFailingAndAMissingEntry",
     [](World& w) {
         encodeWith(w, ConversionMode::WavToMp3);
         for (const char* name : {"/in/a.wav", "/in/b.wav", "/in/c.wav"}) {
             w.platform.addFile(name, name);
         }
         w.platform.outcomeByInput["/in/b.wav"] = CodecOutcome::Fail;
         w.window.entries = {"/in/a.wav", "/in/b.wav", "/in/gone.wav", "/in/c.wav"};
         w.window.deleteSources = true;
     }},
    {"TwoStepsBesideTheUsersBakWav",
     [](World& w) {
         encodeWith(w, ConversionMode::Mp3ToMp3);
         w.platform.addFile("/out/bak.wav", "the user's");
         w.platform.addFile("/in/a.mp3", "a");
         w.platform.addFile("/in/b.mp3", "b");
         w.window.entries = {"/in/a.mp3", "/in/b.mp3"};
         w.window.deleteSources = true;
     }},
    {"TwoSourcesOfOneName",
     [](World& w) {
         // Both sources lead to /out/song.wav. A result made ahead for the second must not change
         // what the first one leaves or how the clash is handled.
         w.platform.addFile("/a/song.mp3", "first");
         w.platform.addFile("/b/song.mp3", "second");
         w.window.entries = {"/a/song.mp3", "/b/song.mp3"};
         w.window.deleteSources = true;
     }},
    {"TheSameEntryTwiceInPlace",
     [](World& w) {
         encodeWith(w, ConversionMode::Mp3ToMp3);
         w.platform.addFile("/m/x.mp3", "src");
         w.window.entries = {"/m/x.mp3", "/m/x.mp3"};
         w.window.folderText = "/m";
     },
     false},
    {"AnOutputThatExistsAlready",
     [](World& w) {
         w.platform.addFile("/in/a.mp3", "a");
         w.platform.addFile("/in/b.mp3", "b");
         w.platform.addFile("/out/a.wav", "old");
         w.window.entries = {"/in/a.mp3", "/in/b.mp3"};
     }},
    {"AnEntryRemovedInAPause",
     [](World& w) {
         for (const char* name : {"/in/a.mp3", "/in/b.mp3", "/in/c.mp3"}) {
             w.platform.addFile(name, name);
             w.window.entries.push_back(name);
         }
         // Removing the second entry moves c into its place. Work already done for b must not be
         // taken for the entry that now stands there.
         w.platform.at(200, [&w] { w.window.entries.erase(w.window.entries.begin() + 1); });
     }},
    {"AnEntryReplacedInAPause",
     [](World& w) {
         for (const char* name : {"/in/a.mp3", "/in/b.mp3", "/in/c.mp3"}) {
             w.platform.addFile(name, name);
             w.window.entries.push_back(name);
         }
         // The third entry turns into a second a.mp3, so a result made for c no longer belongs to
         // anything in the list.
         w.platform.at(1200, [&w] { w.window.entries[2] = "/in/a.mp3"; });
     }},
    {"ModeChangedInAPause",
     [](World& w) {
         w.platform.addFile("/in/a.mp3");
         w.platform.addFile("/in/b.mp3");
         w.window.entries = {"/in/a.mp3", "/in/b.mp3"};
         w.platform.at(1700, [&w] { w.window.switchMode(ConversionMode::WavToMp3); });
     }},
    {"SettingsChangedInAPause",
     [](World& w) {
         encodeWith(w, ConversionMode::WavToMp3);
         w.platform.addFile("/in/a.wav", "a");
         w.platform.addFile("/in/b.wav", "b");
         w.window.entries = {"/in/a.wav", "/in/b.wav"};
         w.platform.at(200, [&w] { w.window.bitrate = "320 Kbit/s"; });
     }},
    {"ASourceChangedOnDiskBeforeItsTurn",
     [](World& w) {
         w.platform.addFile("/in/a.mp3", "a");
         w.platform.addFile("/in/b.mp3", "b, first take");
         w.window.entries = {"/in/a.mp3", "/in/b.mp3"};
         w.window.deleteSources = true;
         // The output wraps the source's content, so a result made too early would show as "first
         // take" in the compared files.
         w.platform.at(1600, [&w] { w.platform.addFile("/in/b.mp3", "b, second take"); });
     }},
    {"ASecondConvertInAPause",
     [](World& w) {
         for (const char* name : {"/in/a.mp3", "/in/b.mp3"}) {
             w.platform.addFile(name, name);
             w.window.entries.push_back(name);
         }
         w.window.deleteSources = true;
         // Starts a whole second run from inside a pause of the first. Both work on the same list,
         // platform and background codec, so the outer run goes on with whatever the inner one has
         // left.
         w.platform.at(200, [&w] { runBatch(w.window, w.platform, PathStyle::posix()); });
     }},
    {"NoRoomOnTheDisk",
     [](World& w) {
         // Only the work ahead is told of the shortage. The run's own codec can still write, so
         // the entry can be converted without anything being taken.
         if (auto* ahead = dynamic_cast<FakeAhead*>(w.platform.ahead)) {
             ahead->free = 1000;
         }
         w.platform.addFile("/in/a.mp3", "a");
         w.window.entries = {"/in/a.mp3"};
     },
     false},
    {.name = "ALongListWaitsForItsTurn",
     .arrange = [](World& w) { listFiles(w, 30); },
     .expectTaken = true,
     .check =
         [](World&, FakeAhead& ahead) {
             // Counts the temporaries at their peak, finished ones waiting for their turn
             // included. With 30 entries the bound shows that the jobs do not race through the
             // whole list.
             EXPECT_LE(ahead.mostTemporaries, static_cast<std::size_t>(2 * ahead.cores));
         }},
    {.name = "TemporariesOfADeadAndOfALiveOwner",
     .arrange =
         [](World& w) {
             // Two leftovers that differ only in their owner. The one whose owner is not in
             // liveOwners has to go, the other may still be in use and must keep its content.
             w.platform.addFile("/out/.ahead~gone-1", "left by a killed window");
             w.platform.addFile("/out/.ahead~alive-1", "still being written");
             if (FakeAhead* ahead = aheadOf(w)) {
                 ahead->liveOwners = {"alive"};
             }
             listFiles(w, 2);
         },
     .expectTaken = true,
     .check =
         [](World& w, FakeAhead&) {
             EXPECT_FALSE(w.platform.has("/out/.ahead~gone-1"));
             EXPECT_EQ(w.platform.content("/out/.ahead~alive-1"), "still being written");
         }},
    {"ASourceRewrittenWithItsOldTimePutBack",
     [](World& w) {
         w.platform.addFile("/in/a.mp3", "a");
         w.platform.addFile("/in/b.mp3", "b, first take");
         w.window.entries = {"/in/a.mp3", "/in/b.mp3"};
         // Both takes are 13 characters long and the time stays the same, so neither size nor
         // modification time gives the change away.
         w.platform.at(1600,
                       [&w] { w.platform.overwriteKeepingTime("/in/b.mp3", "b, later take"); });
     }},
    {"ACompressedSourceOnAFullDisk",
     [](World& w) {
         encodeWith(w, ConversionMode::WavToMp3);
         // The first MP3 fits alone, the second not beside it; the second job ends first.
         w.platform.addFile("/in/a.wav", std::string(100, 'a'));
         w.platform.addFile("/in/b.wav", std::string(100, 'b'));
         w.platform.growth = {{"/in/a.wav", 900}, {"/in/b.wav", 400}};
         w.platform.smallFolder = "/out/";
         w.platform.smallFolderBytes = 1400;
         if (FakeAhead* ahead = aheadOf(w)) {
             ahead->pollsByInput["/in/a.wav"] = 10;
         }
         w.window.entries = {"/in/a.wav", "/in/b.wav"};
     },
     false},
    // A source the codec refuses costs only its own conversion: its job's failure stands for
    // the run's, and the jobs for the entries after it go on.
    {"ARefusedSourceKeepsTheWorkAhead",
     [](World& w) {
         encodeWith(w, ConversionMode::WavToMp3);
         for (const char* name : {"/in/a.wav", "/in/b.wav", "/in/c.wav", "/in/d.wav"}) {
             w.platform.addFile(name, name);
             w.window.entries.push_back(name);
         }
         w.platform.outcomeByInput["/in/b.wav"] = CodecOutcome::Fail;
         w.window.deleteSources = true;
     },
     true,
     [](World& w, FakeAhead& ahead) {
         EXPECT_EQ(ahead.stopped, 0);
         EXPECT_EQ(ahead.started, 4);
         EXPECT_TRUE(w.platform.calls.empty()) << "the refused source was converted again";
     }},
    // A crash may come from outside, or from what the jobs took together: the run tries the
    // entry itself.
    {"ACrashedJobIsTriedAgainByTheRun",
     [](World& w) {
         listFiles(w, 3);
         w.platform.outcomeByInput["/in/101.mp3"] = CodecOutcome::Crash;
     },
     true, [](World& w, FakeAhead&) { EXPECT_EQ(w.platform.calls.size(), 1U); }},
    {"OutputsTimedInListOrder",
     [](World& w) {
         listFiles(w, 4);
         if (FakeAhead* ahead = aheadOf(w)) {
             // The first job ends after the others, so the order of finishing differs from the
             // list. The compared times must still follow the list.
             ahead->pollsByInput["/in/100.mp3"] = 12;
         }
     }},
    // No mode button checked: the settings are asked for and no entry is converted.
    {"NoModeChecked",
     [](World& w) {
         encodeWith(w, ConversionMode::WavToMp3);
         w.window.mode = std::nullopt;
         listFiles(w, 2);
     },
     false,
     [](World& w, FakeAhead& ahead) {
         EXPECT_EQ(ahead.started, 0);
         EXPECT_EQ(w.platform.messages, (Texts{"Error: Could not convert /in/100.mp3!",
                                               "Error: Could not convert /in/101.mp3!"}));
         EXPECT_EQ(w.window.statusHistory.back(), "Done!");
     }},
    {"ASecondConvertWhileJobsRun",
     [](World& w) {
         listFiles(w, 5);
         if (FakeAhead* ahead = aheadOf(w)) {
             ahead->pollsToEnd = 1000000;  // nothing ends until the run waits for it
         }
         w.platform.at(200, [&w] { runBatch(w.window, w.platform, PathStyle::posix()); });
     },
     false},
};

// Gives GoogleTest a readable parameter. Without it, a failure would show the raw bytes of the
// struct.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class WorkAheadChangesNothing : public ::testing::TestWithParam<Scenario> {};

TEST_P(WorkAheadChangesNothing, TheRunShowsAndLeavesWhatItDoesWithout) {
    const Outcome without = run(GetParam(), Ahead::Off);
    EXPECT_EQ(run(GetParam(), Ahead::Shares), without) << "with shares of the threads";
    EXPECT_EQ(run(GetParam(), Ahead::Pool), without) << "with one pool of threads";
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, WorkAheadChangesNothing, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// Every core is busy while the run waits for the job it has reached: the jobs ahead may hold
// them all.
TEST(WorkAhead, StartsTheNextEntriesInListOrderOnEveryCore) {
    FakeWindow window;
    FakePlatform platform;
    FakeAhead ahead(platform);
    // Five entries on three cores: a, b and c start at once, while d and e wait until a core is
    // free.
    ahead.cores = 3;
    ahead.pollsToEnd = 1000000;  // nothing ends by itself: the run waits for each job
    platform.ahead = &ahead;
    for (const char* name : {"/in/a.mp3", "/in/b.mp3", "/in/c.mp3", "/in/d.mp3", "/in/e.mp3"}) {
        platform.addFile(name, name);
        window.entries.push_back(name);
    }
    std::vector<int> runningInFirstPause;
    // Counted from inside the first pause, after the jobs had their chance to start and before the
    // run has waited for one of them.
    platform.at(10, [&] { runningInFirstPause.push_back(ahead.runningNow()); });
    runBatch(window, platform, PathStyle::posix());
    EXPECT_EQ(runningInFirstPause, std::vector<int>{3});
    EXPECT_EQ(ahead.mostRunning, 3);
    EXPECT_EQ(ahead.taken, 5);
    EXPECT_TRUE(platform.calls.empty());  // the run started no codec of its own
    EXPECT_EQ(platform.content("/out/e.wav"), "wav(/in/e.mp3)");
}

// Through one pool the jobs hold no threads: as many start as may wait ahead, each with its
// entry's place in the list, which the pool serves in order, and the run's own codec is given
// its entry's place too.
TEST(WorkAhead, ThroughOnePoolTheJobsStartUpToTheBoundEachWithItsPlace) {
    FakeWindow window;
    FakePlatform platform;
    FakeAhead ahead(platform);
    ahead.cores = 2;
    ahead.pooled = true;
    ahead.pollsToEnd = 1000000;
    platform.ahead = &ahead;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "/in/" + std::to_string(i) + ".mp3";
        platform.addFile(name, name);
        window.entries.push_back(name);
    }
    // The first codec to end, the first entry's job, is killed: the run tries it itself.
    platform.outcomes = {CodecOutcome::Crash};
    std::vector<int> runningInFirstPause;
    platform.at(10, [&] { runningInFirstPause.push_back(ahead.runningNow()); });
    runBatch(window, platform, PathStyle::posix());
    EXPECT_EQ(runningInFirstPause, std::vector<int>{4});  // twice the cores, 2 left out
    std::vector<int> places;
    for (const CodecCall& call : ahead.startedCalls) {
        places.push_back(call.place);
    }
    EXPECT_EQ(places, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(platform.calls.size(), 1U);
    EXPECT_EQ(platform.calls[0].place, 0);
    EXPECT_EQ(ahead.taken, 5);
}

// The threads each codec run is given, in the order they started: the free ones shared among
// the entries from its own on, one for a decode, never more in all than the cores.
TEST(WorkAhead, TheJobsShareTheFreeThreadsAmongTheEntriesFromTheirOwnOn) {
    struct Case {
        const char* name;
        int cores;
        ConversionMode mode;
        int entries;
        int quickEntries;  // the first ones end at their second poll, the others when waited for
        std::vector<int> jobThreads;
        std::vector<int> ownThreads = {};  // of the run's own codec runs
        std::uint64_t free = std::uint64_t(1) << 40;
    };
    const Case cases[] = {
        {.name = "fewer entries than cores: the first get more",
         .cores = 6,
         .mode = ConversionMode::WavToMp3,
         .entries = 4,
         .quickEntries = 0,
         .jobThreads = {2, 2, 1, 1}},
        {.name = "more entries than cores: one each, the rest wait",
         .cores = 3,
         .mode = ConversionMode::WavToMp3,
         .entries = 5,
         .quickEntries = 0,
         .jobThreads = {1, 1, 1, 1, 1}},
        {.name = "a single entry takes every core",
         .cores = 4,
         .mode = ConversionMode::WavToMp3,
         .entries = 1,
         .quickEntries = 0,
         .jobThreads = {4}},
        {.name = "the cores freed by ended jobs go to the last entries",
         .cores = 4,
         .mode = ConversionMode::WavToMp3,
         .entries = 6,
         .quickEntries = 4,
         .jobThreads = {1, 1, 1, 1, 2, 2}},
        {.name = "a decode is given one",
         .cores = 4,
         .mode = ConversionMode::Mp3ToWav,
         .entries = 2,
         .quickEntries = 0,
         .jobThreads = {1, 1}},
        {.name = "two steps: the decode one, the encode its share",
         .cores = 4,
         .mode = ConversionMode::Mp3ToMp3,
         .entries = 1,
         .quickEntries = 1,
         .jobThreads = {1, 4}},
        {.name = "nothing made ahead: the run's own codec takes the free threads",
         .cores = 3,
         .mode = ConversionMode::WavToMp3,
         .entries = 1,
         .quickEntries = 0,
         .jobThreads = {},
         .ownThreads = {3},
         .free = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow window;
        FakePlatform platform;
        FakeAhead ahead(platform);
        ahead.cores = c.cores;
        ahead.free = c.free;
        ahead.pollsToEnd = 1000000;
        platform.ahead = &ahead;
        window.mode = c.mode;
        window.quality = "Normal quality, normal speed";
        window.bitrate = "96  Kbit/s";
        for (int i = 0; i < c.entries; ++i) {
            const std::string name = std::string("/in/") + static_cast<char>('a' + i) +
                                     (c.mode == ConversionMode::WavToMp3 ? ".wav" : ".mp3");
            platform.addFile(name, name);
            window.entries.push_back(name);
            if (i < c.quickEntries) {
                ahead.pollsByInput[name] = 2;
            }
        }
        runBatch(window, platform, PathStyle::posix());
        EXPECT_EQ(window.statusHistory.back(), "Done!");
        std::vector<int> jobThreads;
        for (const CodecCall& call : ahead.startedCalls) {
            jobThreads.push_back(call.threads);
        }
        EXPECT_EQ(jobThreads, c.jobThreads);
        std::vector<int> ownThreads;
        for (const CodecCall& call : platform.calls) {
            ownThreads.push_back(call.threads);
        }
        EXPECT_EQ(ownThreads, c.ownThreads);
        EXPECT_LE(ahead.mostThreads, c.cores);
    }
}

// The job for the entry the run has reached failed early: the run converts it itself, on a
// thread the jobs for the later entries had left free for it.
TEST(WorkAhead, TheRunsOwnCodecFindsAThreadKeptForIt) {
    FakeWindow window;
    FakePlatform platform;
    FakeAhead ahead(platform);
    ahead.cores = 3;
    ahead.pollsToEnd = 1000000;
    platform.ahead = &ahead;
    window.mode = ConversionMode::WavToMp3;
    window.quality = "Normal quality, normal speed";
    window.bitrate = "96  Kbit/s";
    for (const char* name : {"/in/a.wav", "/in/b.wav", "/in/c.wav", "/in/d.wav", "/in/e.wav"}) {
        platform.addFile(name, name);
        window.entries.push_back(name);
    }
    ahead.pollsByInput["/in/a.wav"] = 2;
    // The first codec to end, a's job, is killed: the run tries a itself.
    platform.outcomes = {CodecOutcome::Crash};
    std::vector<int> threadsWithOwn;
    platform.onRunCodec = [&](const CodecCall& call) {
        threadsWithOwn.push_back(ahead.threadsRunning() + call.threads);
    };
    runBatch(window, platform, PathStyle::posix());
    EXPECT_EQ(platform.content("/out/a.mp3"), "mp3(/in/a.wav)");
    ASSERT_EQ(threadsWithOwn.size(), 1u);
    EXPECT_LE(threadsWithOwn[0], 3);
    EXPECT_EQ(ahead.taken, 4);
}

TEST(WorkAhead, AListEmptiedByAModeChangeStopsItsJobsAtOnce) {
    FakeWindow window;
    FakePlatform platform;
    FakeAhead ahead(platform);
    ahead.pollsToEnd = 1000000;
    platform.ahead = &ahead;
    for (const char* name : {"/in/a.mp3", "/in/b.mp3", "/in/c.mp3"}) {
        platform.addFile(name, name);
        window.entries.push_back(name);
    }
    int runningBefore = -1;
    int runningAfter = -1;
    std::size_t temporariesAfter = 99;
    platform.at(100, [&] {
        runningBefore = ahead.runningNow();
        window.switchMode(ConversionMode::WavToMp3);
    });
    platform.at(101, [&] {
        runningAfter = ahead.runningNow();
        temporariesAfter = ahead.temporariesLeft().size();
    });
    try {
        runBatch(window, platform, PathStyle::posix());
    } catch (const std::exception&) {
        // The emptied list ends the run with the list error, as without work ahead.
    }
    EXPECT_EQ(runningBefore, 3);
    EXPECT_EQ(runningAfter, 0);
    EXPECT_EQ(temporariesAfter, 0u);
    EXPECT_EQ(ahead.stopped, 3);
}

TEST(WorkAhead, NothingAheadWhileASettingIsNotChosen) {
    FakeWindow window;
    FakePlatform platform;
    FakeAhead ahead(platform);
    platform.ahead = &ahead;
    window.mode = ConversionMode::WavToMp3;
    window.quality = "Normal quality, normal speed";
    platform.addFile("/in/a.wav");
    window.entries = {"/in/a.wav"};
    runBatch(window, platform, PathStyle::posix());
    EXPECT_EQ(ahead.started, 0);
    EXPECT_EQ(platform.messages, Texts{"Please specify Mp3 Bitrate"});
}

TEST(WorkAhead, StopsStartingWhenTheDiskWouldFallUnderTwiceWhatWaits) {
    FakeWindow window;
    FakePlatform platform;
    FakeAhead ahead(platform);
    ahead.pollsToEnd = 1000000;
    platform.ahead = &ahead;
    // Each 10-byte MP3 may decode to 480 bytes: room for two of them, not for three.
    ahead.free = 2 * 2 * 480 + 100;
    // There are 2020 bytes free. Two outputs of 480 bytes make 960, and twice that is 1920, which
    // fits. A third would need 2 * 1440 = 2880.
    for (const char* name : {"/in/a.mp3", "/in/b.mp3", "/in/c.mp3"}) {
        platform.addFile(name, "0123456789");
        window.entries.push_back(name);
    }
    std::vector<int> running;
    // Sampled early, while no job has ended yet, so the count shows how many were allowed to
    // start.
    platform.at(10, [&] { running.push_back(ahead.runningNow()); });
    runBatch(window, platform, PathStyle::posix());
    EXPECT_EQ(running, std::vector<int>{2});
}

TEST(WorkAhead, EstimatesAnMp3FromTheWavsLengthNotFromItsBytes) {
    FakeWindow window;
    FakePlatform platform;
    FakeAhead ahead(platform);
    ahead.pollsToEnd = 1000000;
    platform.ahead = &ahead;
    window.mode = ConversionMode::WavToMp3;
    window.quality = "Normal quality, normal speed";
    window.bitrate = "64  Kbit/s";
    // 2000 s of GSM at 8 kHz: 3.25 MB whose MP3 at 64 kbit/s takes 16 MB, more than half of
    // what the folder has left.
    ahead.free = 20 * 1024 * 1024;
    const std::uint32_t data = 1625 * 2000;
    auto little = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
        return out;
    };
    const std::string header = "RIFF" + little(data + 40, 4) + "WAVE" + "fmt " + little(16, 4) +
                               little(0x31, 2) + little(1, 2) + little(8000, 4) + little(1625, 4) +
                               little(65, 2) + little(0, 2) + "data" + little(data, 4);
    platform.addFile("/in/long.wav", header + std::string(data, '\x55'));
    window.entries = {"/in/long.wav"};
    std::vector<int> running;
    platform.at(10, [&] { running.push_back(ahead.runningNow()); });
    runBatch(window, platform, PathStyle::posix());
    EXPECT_EQ(running, std::vector<int>{0});
    EXPECT_EQ(platform.content("/out/long.mp3").substr(0, 8), "mp3(RIFF");
}

}  // namespace
}  // namespace tembrel
