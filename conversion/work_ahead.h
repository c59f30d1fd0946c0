#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/path_style.h"
#include "conversion/ports.h"

namespace tembrel {

// What the run starts for one entry: one codec call, or in the two-step mode the decode into
// the temporary and the encode from it.
struct ConversionPlan {
    std::vector<CodecCall> calls;
    std::string source;
    std::string outputPath;
    std::string temporaryPath;  // the two steps' temporary; empty for one step
};

// Conversions made ahead for the entries a run has still to reach, while it pauses and waits
// for its codec. A job writes only into temporaries of its own; nothing it does shows. Only
// the run, when it reaches an entry, takes a finished job's output (take), and only when the
// job was made for exactly the calls the run would start, from the same source file, unchanged
// since the job began. Whatever is left when the run ends is stopped and removed.
class WorkAhead {
  public:
    WorkAhead(BatchControls& controls, BatchPlatform& platform, AheadPlatform& ahead,
              const PathStyle& style, std::string outputFolder);
    ~WorkAhead();
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    // Brings the jobs in line with the window as it stands: the entries from `position` on,
    // the mode and settings now checked. Stops what no longer fits, starts what does, as far as
    // the codec slots and the output folder's free space allow.
    void update(int position);

    // True when a job made ahead for exactly this plan succeeded and its output now stands at
    // the plan's output path, as if the run had just run the codec with exit 0. A job still
    // running is waited for. False in every other case, with the job's files removed: the run
    // then starts the codec itself.
    bool take(const ConversionPlan& plan);

    bool busy() const;

  private:
    struct Job {
        std::string key;
        ConversionPlan plan;
        std::vector<CodecCall> calls;  // the plan's calls, written into our temporaries
        std::vector<std::string> temporaries;
        std::size_t step = 0;
        std::optional<AheadPlatform::Job> process;
        bool failed = false;
        bool done = false;
        std::optional<FileStamp> sourceAtStart;
        std::optional<FileStamp> sourceAtEnd;
        std::uint64_t expectedBytes = 0;
    };

    std::optional<ConversionPlan> planFor(int position);
    bool start(const ConversionPlan& plan, std::string key);
    bool startStep(Job& job);
    void advance(Job& job, const CodecExit& exit);
    void finish(Job& job);
    void discard(std::size_t index);
    int running() const;
    std::uint64_t pendingBytes() const;

    BatchControls& m_controls;
    BatchPlatform& m_platform;
    AheadPlatform& m_ahead;
    const PathStyle& m_style;
    std::string m_outputFolder;
    std::vector<Job> m_jobs;
    int m_entriesLeft = 0;  // from the run's entry on, at the last update
};

// The key under which a plan is looked up: its calls, with the two-step temporary (whose name
// depends on the folder at the moment the run reaches the entry) left out.
std::string planKey(const ConversionPlan& plan);

}  // namespace tembrel
