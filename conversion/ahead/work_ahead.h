#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "conversion/ahead/ahead_platform.h"
#include "conversion/conversion_plan.h"
#include "conversion/path_style.h"
#include "conversion/ports.h"

namespace tembrel {

// Conversions made ahead for the entries a run has still to reach, while it pauses and waits
// for its codec. A job writes only into temporaries of its own; nothing it does shows. Only
// the run, when it reaches an entry, takes a finished job's output (take), and only when the
// job was made for the same plan (planConversion, filed by planKey) as the run's, from the same
// source file, unchanged since the job began. Whatever is left when the run ends is stopped and
// removed.
//
// What it holds is bounded: at most twice the window's cores of jobs ahead of the current
// entry, and twice their expected size in the output folder's free space. Each update
// costs what those few entries cost, however long the list.
class WorkAhead {
  public:
    // Removes what dead owners left in the output folder before anything is written there.
    WorkAhead(BatchControls& controls, BatchPlatform& platform, AheadPlatform& ahead,
              const PathStyle& style, std::string outputFolder);
    ~WorkAhead();
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    // Brings the jobs in line with the window as it stands: the entries from `position` on,
    // the mode and settings now checked. Stops what no longer fits, starts what does, as far as
    // the window's free threads, the bound and the output folder's free space allow.
    void update(int position);

    // What came of a job made ahead for exactly this plan, a job still running waited for:
    // its output, now at the plan's output path with the current time, as if the run had just
    // run the codec with exit 0; or its codec's failure in its own work on the same unchanged
    // source, into the same folder, which the run's own codec would only repeat. Nothing in
    // every other case (no such job, a full disk, a signal, a source changed, a name taken at
    // the output path): the run then starts the codec itself. The job's files are removed.
    enum class Taken { Output, Failure, Nothing };
    Taken take(const ConversionPlan& plan);

    // Stops every job and removes its files, so that the space they hold in the output folder
    // is free again. True when there was any.
    bool release();

    // What starting a job for an entry came to.
    enum class Started {
        Running,         // its first codec runs
        CodecFailed,     // its codec could not be started: the run will start its own
        SourceGone,      // the source is no longer there; nothing was made
        SpaceShort,      // the output folder's free space would not bear it; nothing was made
        NoTemporary,     // no temporary could be made in the output folder; nothing was kept
        WaitsForThread,  // made and kept, its codec waiting for a free thread
    };

  private:
    enum class JobState {
        Waiting,    // its next step's codec waits for a free thread
        Running,    // a step's codec runs
        Failed,     // a step could not start, was stopped, was killed or found the disk full
        Refused,    // a step's codec failed in its own work: the entry's outcome, as it stands
        Succeeded,  // every step ended with exit 0: its output waits in its last temporary
    };
    struct Job {
        ConversionPlan plan;
        std::string key;
        int entry = 0;                 // its place in the list when it was started
        std::vector<CodecCall> calls;  // the plan's steps, written into our temporaries
        std::vector<std::string> temporaries;
        std::size_t step = 0;
        JobState state = JobState::Waiting;
        AheadPlatform::Job process = 0;  // while Running
        int heldThreads = 0;  // of the window's budget (threads, or a place), while Running
        std::optional<FileStamp> sourceAtStart;
        std::optional<FileStamp> sourceAtEnd;
        std::uint64_t expectedBytes = 0;
    };

    // A plan as last made for an entry's text, kept while the context stays the same.
    struct KeptPlan {
        ConversionPlan plan;
        std::string key;
        std::uint64_t seen = 0;  // the update that last wanted it
    };

    // The context the run would plan the entries from if it reached them now.
    PlanContext contextNow();
    Started start(const ConversionPlan& plan, const std::string& key, int entry);
    bool startWithinBudget(Job& job);
    void startForRun(Job& job);
    void startCodec(Job& job, int threads);
    void giveBack(Job& job);
    // The threads a job of this key must leave free for the run's own codec: 0 or 1.
    int keptForRun(const std::string& key) const;
    void ended(Job& job, const CodecExit& exit);
    void finish(Job& job);
    void discard(const std::string& key);
    void stop(Job& job);
    std::uint64_t pendingBytes() const;
    std::uint64_t expectedOutputBytes(const ConversionPlan& plan, std::uint64_t sourceBytes);

    BatchControls& m_controls;
    BatchPlatform& m_platform;
    AheadPlatform& m_ahead;
    const PathStyle& m_style;
    std::string m_outputFolder;
    std::unordered_map<std::string, Job> m_jobs;  // by plan key
    std::optional<PlanContext> m_context;
    std::unordered_map<std::string, KeptPlan> m_plans;  // by entry text
    std::uint64_t m_updates = 0;
    int m_entryCount = 0;      // the list's, at the last update
    std::string m_currentKey;  // of the plan for the run's entry, at the last update
};

}  // namespace tembrel
