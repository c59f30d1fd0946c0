#include "conversion/work_ahead.h"

#include <algorithm>
#include <set>
#include <utility>

#include "conversion/codec_calls.h"
#include "conversion/codec_threads.h"
#include "conversion/settings_lookup.h"

namespace tembrel {

namespace {

// What an output may grow to, from its source's size, so that working ahead never fills the
// disk. An MP3 decodes to at most about 45 times its size (32 kbit/s against CD audio); an
// encode is smaller than its WAV unless the WAV's own rate is below the bitrate.
constexpr std::uint64_t kDecodeGrowth = 48;

std::uint64_t expectedOutputBytes(const ConversionPlan& plan, std::uint64_t sourceBytes) {
    std::uint64_t bytes = 0;
    for (const CodecCall& call : plan.calls) {
        if (call.arguments.front() == "--decode") {
            bytes += sourceBytes * kDecodeGrowth;
        } else {
            // -q Q -b B: a WAV of 8 kHz mono 16-bit carries 128 kbit/s, the least there is.
            const std::uint64_t bitrate = std::stoull(call.arguments[3]);
            bytes += sourceBytes * std::max<std::uint64_t>(1, bitrate / 128 + 1);
        }
    }
    return bytes;
}

void appendField(std::string& key, const std::string& field) {
    key += std::to_string(field.size());
    key += ':';
    key += field;
}

}  // namespace

std::string planKey(const ConversionPlan& plan) {
    std::string key;
    for (const CodecCall& call : plan.calls) {
        appendField(key, call.program);
        for (const std::string& argument : call.arguments) {
            appendField(key, argument == plan.temporaryPath && !plan.temporaryPath.empty()
                                 ? std::string()
                                 : argument);
        }
        key += ';';
    }
    return key;
}

WorkAhead::WorkAhead(BatchControls& controls, BatchPlatform& platform, AheadPlatform& ahead,
                     const PathStyle& style, std::string outputFolder)
    : m_controls(controls),
      m_platform(platform),
      m_ahead(ahead),
      m_style(style),
      m_outputFolder(std::move(outputFolder)) {}

WorkAhead::~WorkAhead() {
    while (!m_jobs.empty()) {
        discard(m_jobs.size() - 1);
    }
}

bool WorkAhead::busy() const {
    return running() > 0;
}

int WorkAhead::running() const {
    return static_cast<int>(
        std::count_if(m_jobs.begin(), m_jobs.end(), [](const Job& job) { return job.process; }));
}

std::uint64_t WorkAhead::pendingBytes() const {
    std::uint64_t bytes = 0;
    for (const Job& job : m_jobs) {
        if (!job.failed) {
            bytes += job.expectedBytes;
        }
    }
    return bytes;
}

// What the run would start for the entry at `position` if it reached it with the window as it
// is now; nullopt when it would start nothing (a missing file, a setting not chosen).
std::optional<ConversionPlan> WorkAhead::planFor(int position) {
    const std::string source = m_controls.entryAt(position);
    const std::string programFolder = m_platform.programFolder();
    if (programFolder.empty() || !m_platform.fileExists(source)) {
        return std::nullopt;
    }
    ConversionPlan plan;
    plan.source = source;
    if (m_controls.mp3ToWavChecked()) {
        plan.calls = {mp3ToWavCall(programFolder, source, m_outputFolder, m_style)};
    } else {
        const std::optional<EncoderSettings> settings = chosenSettings(m_controls);
        if (!settings) {
            return std::nullopt;
        }
        if (m_controls.wavToMp3Checked()) {
            plan.calls = {wavToMp3Call(programFolder, source, m_outputFolder, *settings, m_style)};
        } else if (m_controls.mp3ToMp3Checked()) {
            plan.temporaryPath = m_outputFolder + kTemporaryName;
            plan.calls = {
                decodeStepCall(programFolder, source, m_outputFolder, m_style),
                encodeStepCall(programFolder, source, m_outputFolder, *settings, m_style)};
        } else {
            return std::nullopt;
        }
    }
    plan.outputPath = plan.calls.back().outputPath;
    return plan;
}

void WorkAhead::update(int position) {
    m_entriesLeft = m_controls.entryCount() - position;
    for (Job& job : m_jobs) {
        if (!job.process) {
            continue;
        }
        if (const std::optional<CodecExit> exit = m_ahead.pollCodec(*job.process)) {
            job.process.reset();
            advance(job, *exit);
        }
    }

    std::vector<std::pair<std::string, ConversionPlan>> wanted;
    std::set<std::string> wantedKeys;
    const int count = m_controls.entryCount();
    // Jobs start in list order, so the entries beyond what the jobs and the free slots can
    // cover need no plan yet: a long list costs no more than a short one at each dispatch.
    const std::size_t horizon = m_jobs.size() + static_cast<std::size_t>(m_ahead.codecSlots());
    for (int entry = std::max(position, 0); entry < count && wanted.size() < horizon; ++entry) {
        if (std::optional<ConversionPlan> plan = planFor(entry)) {
            std::string key = planKey(*plan);
            if (wantedKeys.insert(key).second) {
                wanted.emplace_back(std::move(key), std::move(*plan));
            }
        }
    }
    // A list emptied or changed in a pause, another mode or other settings: what was made for
    // the old state is of no use.
    for (std::size_t i = m_jobs.size(); i-- > 0;) {
        if (wantedKeys.count(m_jobs[i].key) == 0) {
            discard(i);
        }
    }

    // A two-step job whose decode has ended goes on before any new job starts.
    for (Job& job : m_jobs) {
        if (!job.process && !job.done && !job.failed && running() < m_ahead.codecSlots()) {
            startStep(job);
        }
    }
    for (auto& [key, plan] : wanted) {
        if (running() >= m_ahead.codecSlots()) {
            break;
        }
        const bool known = std::any_of(m_jobs.begin(), m_jobs.end(),
                                       [&](const Job& job) { return job.key == key; });
        if (!known && !start(plan, key)) {
            break;
        }
    }
}

// False when no further job should start now (the disk would run short, or no temporary can
// be made in the output folder).
bool WorkAhead::start(const ConversionPlan& plan, std::string key) {
    Job job;
    job.key = std::move(key);
    job.plan = plan;
    job.sourceAtStart = m_ahead.stamp(plan.source);
    if (!job.sourceAtStart) {
        return true;
    }
    job.expectedBytes = expectedOutputBytes(plan, job.sourceAtStart->size);
    const std::optional<std::uint64_t> free = m_ahead.freeSpace(m_outputFolder);
    if (!free || *free / 2 < pendingBytes() + job.expectedBytes) {
        return false;
    }
    for (std::size_t i = 0; i < plan.calls.size(); ++i) {
        std::optional<std::string> temporary = m_ahead.createTemporary(m_outputFolder);
        if (!temporary) {
            for (const std::string& made : job.temporaries) {
                m_platform.deleteFile(made);
            }
            return false;
        }
        job.temporaries.push_back(std::move(*temporary));
    }
    // One step: source to our temporary. Two steps: source to our first temporary, which the
    // encode reads into our second.
    for (std::size_t i = 0; i < plan.calls.size(); ++i) {
        const std::string& input = i == 0 ? plan.source : job.temporaries[i - 1];
        job.calls.push_back(withPaths(plan.calls[i], input, job.temporaries[i]));
    }
    m_jobs.push_back(std::move(job));
    startStep(m_jobs.back());
    return true;
}

bool WorkAhead::startStep(Job& job) {
    CodecCall call = job.calls[job.step];
    call.threads = codecThreadShare(m_ahead.codecSlots() + 1, m_entriesLeft);
    job.process = m_ahead.startCodec(call);
    if (!job.process) {
        job.failed = true;
    }
    return job.process.has_value();
}

void WorkAhead::advance(Job& job, const CodecExit& exit) {
    if (!exit.exitedWithZero()) {
        job.failed = true;
        return;
    }
    if (++job.step == job.calls.size()) {
        job.done = true;
        job.sourceAtEnd = m_ahead.stamp(job.plan.source);
    }
}

// Runs the rest of a job now, waiting as the run waits for its own codec.
void WorkAhead::finish(Job& job) {
    while (!job.done && !job.failed) {
        if (!job.process && !startStep(job)) {
            return;
        }
        const CodecExit exit = m_ahead.waitCodec(*job.process);
        job.process.reset();
        advance(job, exit);
    }
}

bool WorkAhead::take(const ConversionPlan& plan) {
    const std::string key = planKey(plan);
    const auto found =
        std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job& job) { return job.key == key; });
    if (found == m_jobs.end()) {
        return false;
    }
    const std::size_t index = static_cast<std::size_t>(found - m_jobs.begin());
    Job& job = *found;
    finish(job);
    // The codec's own rules for what stands at an output path (a link, a device, a file that
    // keeps its mode or may not be written) are kept by letting it run there itself.
    const std::optional<FileStamp> sourceNow = m_ahead.stamp(plan.source);
    const bool usable = job.done && sourceNow && job.sourceAtStart == sourceNow &&
                        job.sourceAtEnd == sourceNow && !m_platform.nameTaken(plan.outputPath) &&
                        m_ahead.renameNoReplace(job.temporaries.back(), plan.outputPath);
    if (usable) {
        job.temporaries.pop_back();
    }
    discard(index);
    return usable;
}

void WorkAhead::discard(std::size_t index) {
    Job& job = m_jobs[index];
    if (job.process) {
        m_ahead.stopCodec(*job.process);
    }
    for (const std::string& temporary : job.temporaries) {
        m_platform.deleteFile(temporary);
    }
    m_jobs.erase(m_jobs.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace tembrel
