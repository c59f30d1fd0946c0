#include "conversion/ahead/work_ahead.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "conversion/ahead/media_length.h"
#include "conversion/settings_lookup.h"

namespace tembrel {

namespace {

// Entries looked at beyond those that may hold a job, so that a stretch of missing files does
// not stop work ahead, nor make an update walk the whole list.
constexpr int kExtraEntries = 64;

// Without a length to go by, what an output may grow to from its source's size, so that
// working ahead never fills the disk. An MP3 decodes to at most about 45 times its size
// (32 kbit/s against CD audio); an encode is smaller than a PCM WAV unless the WAV's own rate
// is below the bitrate.
constexpr std::uint64_t kDecodeGrowth = 48;
// What the codec writes beyond the audio itself (headers, tags, frame padding).
constexpr double kMargin = 1.05;
constexpr std::uint64_t kFixedBytes = 256 * 1024;

std::uint64_t pcmBytes(const AudioLength& length) {
    return static_cast<std::uint64_t>(
               std::ceil(length.seconds * length.rate * length.channels * 2 * kMargin)) +
           kFixedBytes;
}

std::uint64_t mp3Bytes(const AudioLength& length, std::uint64_t kbits) {
    return static_cast<std::uint64_t>(std::ceil(length.seconds * kbits * 1000 / 8 * kMargin)) +
           kFixedBytes;
}

// The update goes on to the next entry after these; it stops starting jobs after the others.
bool startsMore(WorkAhead::Started started) {
    return started == WorkAhead::Started::Running || started == WorkAhead::Started::SourceGone ||
           started == WorkAhead::Started::CodecFailed;
}

}  // namespace

WorkAhead::WorkAhead(BatchControls& controls, BatchPlatform& platform, AheadPlatform& ahead,
                     const PathStyle& style, std::string outputFolder)
    : m_controls(controls),
      m_platform(platform),
      m_ahead(ahead),
      m_style(style),
      m_outputFolder(std::move(outputFolder)) {
    m_ahead.removeStaleTemporaries(m_outputFolder);
}

WorkAhead::~WorkAhead() {
    release();
}

std::uint64_t WorkAhead::pendingBytes() const {
    std::uint64_t bytes = 0;
    for (const auto& [key, job] : m_jobs) {
        if (job.state != JobState::Failed && job.state != JobState::Refused) {
            bytes += job.expectedBytes;
        }
    }
    return bytes;
}

// What the outputs of a plan may take, from the source's length where its header tells it:
// a compressed WAV's MP3 may be many times the WAV's bytes.
std::uint64_t WorkAhead::expectedOutputBytes(const ConversionPlan& plan,
                                             std::uint64_t sourceBytes) {
    std::optional<AudioLength> length;
    if (plan.mode == ConversionMode::WavToMp3) {
        length = wavLength(m_ahead.readHead(plan.source, kMediaHeadBytes), sourceBytes);
    } else {
        length = mp3Length(m_ahead.readHead(plan.source, kMediaHeadBytes), sourceBytes);
    }
    std::uint64_t bytes = 0;
    for (const CodecCall& call : plan.steps) {
        if (call.kind == CodecKind::Decode) {
            bytes += length ? pcmBytes(*length) : sourceBytes * kDecodeGrowth;
        } else {
            // A WAV of 8 kHz mono 16-bit carries 128 kbit/s, the least of PCM.
            const auto bitrate = static_cast<std::uint64_t>(std::max(call.bitrate, 0));
            bytes += length ? mp3Bytes(*length, bitrate)
                            : sourceBytes * std::max<std::uint64_t>(1, bitrate / 128 + 1);
        }
    }
    return bytes;
}

// What the run reaching an entry now would plan it from. The settings are those it would
// resolve, as far as the lists give them without a word to the user.
PlanContext WorkAhead::contextNow() {
    PlanContext context;
    context.mode = checkedMode(m_controls);
    if (context.mode != ConversionMode::Mp3ToWav) {
        context.settings = chosenSettings(m_controls);
    }
    context.programFolder = m_platform.programFolder();
    context.outputFolder = m_outputFolder;
    return context;
}

void WorkAhead::update(int position) {
    ++m_updates;
    m_entryCount = m_controls.entryCount();
    for (auto& [key, job] : m_jobs) {
        if (job.state != JobState::Running) {
            continue;
        }
        if (const std::optional<CodecExit> exit = m_ahead.pollCodec(job.process)) {
            ended(job, *exit);
        }
    }

    const PlanContext context = contextNow();
    if (m_context != context) {
        m_plans.clear();
        m_context = context;
    }

    CodecBudget& budget = m_ahead.codecBudget();
    const std::size_t bound = static_cast<std::size_t>(CodecBudget::kJobsPerCore * budget.cores());
    std::vector<std::pair<const KeptPlan*, int>> wanted;  // with its entry
    std::unordered_set<std::string> wantedKeys;
    const int count = m_entryCount;
    const int last = std::min<long long>(count, static_cast<long long>(std::max(position, 0)) +
                                                    static_cast<long long>(bound) + kExtraEntries);
    // Only the entries that may hold a job are planned: the jobs start in list order and no
    // more than the bound wait, so a long list costs no more than a short one.
    for (int entry = std::max(position, 0); entry < last && wanted.size() < bound; ++entry) {
        const std::string source = m_controls.entryAt(entry);
        if (context.programFolder.empty() || !m_platform.fileExists(source)) {
            continue;
        }
        auto kept = m_plans.find(source);
        if (kept == m_plans.end()) {
            std::optional<ConversionPlan> plan = planConversion(context, source, m_style);
            if (!plan) {
                continue;
            }
            std::string key = planKey(*plan);
            kept = m_plans.emplace(source, KeptPlan{std::move(*plan), std::move(key), 0}).first;
        }
        kept->second.seen = m_updates;
        if (wantedKeys.insert(kept->second.key).second) {
            wanted.emplace_back(&kept->second, entry);
        }
    }
    std::erase_if(m_plans, [this](const auto& entry) { return entry.second.seen != m_updates; });

    // A list emptied or changed in a pause, another mode or other settings: what was made for
    // the old state is of no use.
    std::vector<std::string> unwanted;
    for (const auto& [key, job] : m_jobs) {
        if (wantedKeys.count(key) == 0) {
            unwanted.push_back(key);
        }
    }
    for (const std::string& key : unwanted) {
        discard(key);
    }

    // While the entry the run has reached has no job that runs or has succeeded, one thread is
    // kept free for the codec the run will start itself, so that the jobs for later entries
    // and it never hold more than the cores. Its own job may take that one. A job that has
    // succeeded is taken but for a source changed since or an output name taken meanwhile; a
    // thread kept for that would idle through the whole of a later job.
    m_currentKey = !wanted.empty() && wanted.front().second == position ? wanted.front().first->key
                                                                        : std::string();
    // A two-step job whose decode has ended goes on before any new job starts.
    for (auto& [key, job] : m_jobs) {
        if (job.state == JobState::Waiting && !startWithinBudget(job)) {
            break;
        }
    }
    for (const auto& [kept, entry] : wanted) {
        if (m_jobs.size() >= bound || budget.freeThreads() <= keptForRun(kept->key)) {
            break;
        }
        if (m_jobs.count(kept->key) == 0 && !startsMore(start(kept->plan, kept->key, entry))) {
            break;
        }
    }
}

WorkAhead::Started WorkAhead::start(const ConversionPlan& plan, const std::string& key, int entry) {
    Job job;
    job.plan = plan;
    job.key = key;
    job.entry = entry;
    job.sourceAtStart = m_ahead.stamp(plan.source);
    if (!job.sourceAtStart) {
        return Started::SourceGone;
    }
    job.expectedBytes = expectedOutputBytes(plan, job.sourceAtStart->size);
    const std::optional<std::uint64_t> free = m_ahead.freeSpace(m_outputFolder);
    if (!free || *free / 2 < pendingBytes() + job.expectedBytes) {
        return Started::SpaceShort;
    }
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        std::optional<std::string> temporary = m_ahead.createTemporary(m_outputFolder);
        if (!temporary) {
            for (const std::string& made : job.temporaries) {
                m_platform.deleteFile(made);
            }
            return Started::NoTemporary;
        }
        job.temporaries.push_back(std::move(*temporary));
    }
    // One step: source to our temporary. Two steps: source to our first temporary, which the
    // encode reads into our second.
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const std::string& input = i == 0 ? plan.source : job.temporaries[i - 1];
        job.calls.push_back(withPaths(plan.steps[i], input, job.temporaries[i]));
    }
    Job& placed = m_jobs.emplace(key, std::move(job)).first->second;
    if (!startWithinBudget(placed)) {
        return Started::WaitsForThread;
    }
    return placed.state == JobState::Failed ? Started::CodecFailed : Started::Running;
}

// False when no thread is free for the job's next step, which then waits for one; else its
// codec runs (or could not start) and holds its threads until it ends.
bool WorkAhead::startWithinBudget(Job& job) {
    CodecBudget& budget = m_ahead.codecBudget();
    const int share =
        budget.shareFor(job.calls[job.step].kind, m_entryCount - job.entry, keptForRun(job.key));
    const int held = budget.holding(share);
    if (!budget.take(held)) {
        return false;
    }
    job.heldThreads = held;
    startCodec(job, share);
    return true;
}

// The run itself waits for the job, as for its own codec: it always starts, with the share of
// what is free or one thread, and holds none of the budget, since nothing starts meanwhile.
void WorkAhead::startForRun(Job& job) {
    job.heldThreads = 0;
    startCodec(job,
               m_ahead.codecBudget().shareFor(job.calls[job.step].kind, m_entryCount - job.entry));
}

void WorkAhead::startCodec(Job& job, int threads) {
    CodecCall call = job.calls[job.step];
    call.threads = std::max(1, threads);
    call.place = job.entry;
    if (const std::optional<AheadPlatform::Job> process = m_ahead.startCodec(call)) {
        job.process = *process;
        job.state = JobState::Running;
    } else {
        giveBack(job);
        job.state = JobState::Failed;
    }
}

int WorkAhead::keptForRun(const std::string& key) const {
    // Through one pool the run's own codec is served first, whatever the jobs hold.
    if (m_ahead.codecBudget().pooled() || (!m_currentKey.empty() && key == m_currentKey)) {
        return 0;
    }
    const auto current = m_jobs.find(m_currentKey);
    const bool coming = current != m_jobs.end() && (current->second.state == JobState::Running ||
                                                    current->second.state == JobState::Succeeded ||
                                                    current->second.state == JobState::Refused);
    return coming ? 0 : 1;
}

void WorkAhead::giveBack(Job& job) {
    m_ahead.codecBudget().giveBack(job.heldThreads);
    job.heldThreads = 0;
}

void WorkAhead::ended(Job& job, const CodecExit& exit) {
    giveBack(job);
    if (!exit.exitedWithZero()) {
        // A full disk may be the space that other jobs hold, and a signal may come from outside
        // (or from memory that the jobs together ran short of): the run's own codec may fare
        // better. Any other failure is the codec's verdict on the source.
        if (exit.signalled || exit.diskFull()) {
            job.state = JobState::Failed;
            return;
        }
        job.state = JobState::Refused;
        job.sourceAtEnd = m_ahead.stamp(job.plan.source);
        return;
    }
    if (++job.step < job.calls.size()) {
        job.state = JobState::Waiting;
        return;
    }
    job.state = JobState::Succeeded;
    job.sourceAtEnd = m_ahead.stamp(job.plan.source);
}

// Runs the rest of a job now, waiting as the run waits for its own codec.
void WorkAhead::finish(Job& job) {
    while (job.state == JobState::Waiting || job.state == JobState::Running) {
        if (job.state == JobState::Waiting) {
            startForRun(job);
            if (job.state != JobState::Running) {
                return;
            }
        }
        ended(job, m_ahead.waitCodec(job.process));
    }
}

WorkAhead::Taken WorkAhead::take(const ConversionPlan& plan) {
    const std::string key = planKey(plan);
    const auto found = m_jobs.find(key);
    if (found == m_jobs.end()) {
        return Taken::Nothing;
    }
    Job& job = found->second;
    finish(job);
    // The codec's own rules for what stands at an output path (a link, a device, a file that
    // keeps its mode or may not be written) are kept by letting it run there itself: with
    // something there, neither an output nor a failure made beside it stands for the run's.
    const std::optional<FileStamp> sourceNow = m_ahead.stamp(plan.source);
    const bool asStarted = sourceNow && job.sourceAtStart == sourceNow &&
                           job.sourceAtEnd == sourceNow && !m_platform.nameTaken(plan.outputPath);
    Taken taken = Taken::Nothing;
    if (asStarted && job.state == JobState::Refused) {
        taken = Taken::Failure;
    } else if (asStarted && job.state == JobState::Succeeded &&
               m_ahead.renameNoReplace(job.temporaries.back(), plan.outputPath)) {
        job.temporaries.pop_back();
        // The output carries the time the run takes it, as if its codec had just ended, so
        // that the outputs' times follow the list as they do one at a time.
        m_ahead.touch(plan.outputPath);
        taken = Taken::Output;
    }
    discard(key);
    return taken;
}

bool WorkAhead::release() {
    const bool held = !m_jobs.empty();
    for (auto& [key, job] : m_jobs) {
        stop(job);
    }
    m_jobs.clear();
    return held;
}

void WorkAhead::discard(const std::string& key) {
    const auto found = m_jobs.find(key);
    if (found != m_jobs.end()) {
        stop(found->second);
        m_jobs.erase(found);
    }
}

void WorkAhead::stop(Job& job) {
    if (job.state == JobState::Running) {
        m_ahead.stopCodec(job.process);
        job.state = JobState::Failed;
        giveBack(job);
    }
    for (const std::string& temporary : job.temporaries) {
        m_platform.deleteFile(temporary);
    }
    job.temporaries.clear();
}

}  // namespace tembrel
