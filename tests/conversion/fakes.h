#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "conversion/ahead/ahead_platform.h"
#include "conversion/batch_run.h"
#include "conversion/list_error.h"
#include "conversion/modes.h"

namespace tembrel::testing {

// The main window's controls as plain values; entryAt throws like the real list box.
class FakeWindow : public BatchControls {
  public:
    std::string folderText = "/out";
    std::vector<std::string> entries;
    std::optional<ConversionMode> mode = ConversionMode::Mp3ToWav;  // nullopt: no button checked
    std::string quality;
    std::string bitrate;
    bool deleteSources = false;
    std::string status = "Waiting...";
    std::vector<std::string> statusHistory;
    int qualityReads = 0;
    int bitrateReads = 0;

    std::string outputFolderText() override { return folderText; }
    int entryCount() override { return static_cast<int>(entries.size()); }
    std::string entryAt(int position) override {
        if (position < 0 || position >= entryCount()) {
            throw ListIndexError(position);
        }
        return entries[static_cast<std::size_t>(position)];
    }
    bool mp3ToWavChecked() override { return mode == ConversionMode::Mp3ToWav; }
    bool wavToMp3Checked() override { return mode == ConversionMode::WavToMp3; }
    bool mp3ToMp3Checked() override { return mode == ConversionMode::Mp3ToMp3; }
    std::string qualityText() override {
        ++qualityReads;
        return quality;
    }
    std::string bitrateText() override {
        ++bitrateReads;
        return bitrate;
    }
    bool deleteSourcesChecked() override { return deleteSources; }
    void setStatusText(const std::string& text) override {
        status = text;
        statusHistory.push_back(text);
    }

    // What a click on a mode button does to the list.
    void switchMode(ConversionMode newMode) {
        mode = newMode;
        entries.clear();
    }
};

enum class CodecOutcome { Ok, Fail, Crash, NoOutput, NotStarted };

// Files, clock, event queue and codec in memory. The clock moves only while the pause waits
// (or when a test moves it), so a pause that spins would never end: tickCount guards that.
class FakePlatform : public BatchPlatform {
  public:
    std::map<std::string, std::string> files;  // by canonical path
    // Entries that are no file: folders and links whose target is gone.
    std::vector<std::string> otherEntries;
    // Prefix rewrites that make two spellings name one file ("/m/../m/" -> "/m/").
    std::vector<std::pair<std::string, std::string>> aliases;
    std::vector<std::string> messages;
    std::vector<std::string> events;  // codec calls and deletions, in order
    std::vector<CodecCall> calls;
    std::deque<CodecOutcome> outcomes;  // one per codec run; Ok once used up
    // Outcome of every codec run that reads this input, before the queue is asked.
    std::map<std::string, CodecOutcome> outcomeByInput;
    // Each write of a file gives it a new version, which its stamp shows as the time.
    std::map<std::string, std::int64_t> versions;
    // Each write moves the change time too, which no one can put back.
    std::map<std::string, std::int64_t> changes;
    // The modification time of each file on a clock that each write moves on.
    std::map<std::string, std::int64_t> modifiedAt;
    std::int64_t fileClock = 0;
    // A folder (ending with "/") of that many bytes: a codec run whose output does not fit
    // fails and leaves nothing.
    std::string smallFolder;
    std::uint64_t smallFolderBytes = 0;
    // Bytes a conversion of this input adds to its output: a compressed source.
    std::map<std::string, std::size_t> growth;
    AheadPlatform* ahead = nullptr;
    std::string folder = "/apps/";
    std::uint32_t now = 0xFFFFFE00u;  // wraps during the first entry's pauses
    int waits = 0;
    int dispatches = 0;
    long tickReads = 0;
    std::function<void(const std::string&)> onMessage;
    std::function<void(const CodecCall&)> onRunCodec;  // as the run starts its own codec

    // Runs `handler` from the first dispatch at or after `atMs` on the clock.
    void at(std::uint32_t atMs, std::function<void()> handler) {
        m_scheduled.push_back({atMs, std::move(handler)});
    }
    std::uint32_t elapsed() const { return now - kStart; }

    std::string canonical(const std::string& path) const {
        for (const auto& [from, to] : aliases) {
            if (path.rfind(from, 0) == 0) {
                return to + path.substr(from.size());
            }
        }
        return path;
    }
    bool has(const std::string& path) const { return files.count(canonical(path)) != 0; }
    std::string content(const std::string& path) const {
        auto it = files.find(canonical(path));
        return it == files.end() ? std::string("<none>") : it->second;
    }
    void addFile(const std::string& path, const std::string& text = "data") {
        files[canonical(path)] = text;
        ++versions[canonical(path)];
        ++changes[canonical(path)];
        modifiedAt[canonical(path)] = ++fileClock;
    }
    // cp new old; touch -r ref old: new bytes, the old modification time.
    void overwriteKeepingTime(const std::string& path, const std::string& text) {
        files[canonical(path)] = text;
        ++changes[canonical(path)];
    }
    std::uint64_t bytesIn(const std::string& folder) const {
        std::uint64_t bytes = 0;
        for (const auto& [path, text] : files) {
            if (path.rfind(folder, 0) == 0) {
                bytes += text.size();
            }
        }
        return bytes;
    }
    // The files in the order of their modification times.
    std::vector<std::string> filesByTime() const {
        std::vector<std::string> paths;
        for (const auto& [path, text] : files) {
            paths.push_back(path);
        }
        std::sort(paths.begin(), paths.end(), [this](const auto& a, const auto& b) {
            const auto time = [this](const std::string& path) {
                const auto found = modifiedAt.find(path);
                return found == modifiedAt.end() ? 0 : found->second;
            };
            return time(a) < time(b);
        });
        return paths;
    }

    void showMessage(const std::string& text) override {
        messages.push_back(text);
        if (onMessage) {
            onMessage(text);
        }
    }
    void processMessages() override {
        ++dispatches;
        for (bool ran = true; ran;) {
            ran = false;
            for (std::size_t i = 0; i < m_scheduled.size(); ++i) {
                if (static_cast<std::uint32_t>(now - kStart) >= m_scheduled[i].first) {
                    auto handler = std::move(m_scheduled[i].second);
                    m_scheduled.erase(m_scheduled.begin() + static_cast<long>(i));
                    handler();
                    ran = true;
                    break;
                }
            }
        }
    }
    void waitForEvent(std::uint32_t timeoutMs) override {
        ++waits;
        std::uint32_t step = timeoutMs;
        for (const auto& scheduled : m_scheduled) {
            const std::uint32_t due =
                scheduled.first <= elapsed() ? 0 : scheduled.first - elapsed();
            if (due < step) {
                step = due;
            }
        }
        now += step;
    }
    std::uint32_t tickCount() override {
        if (++tickReads > 1000000) {
            throw std::runtime_error("the pause spins on a clock that does not move");
        }
        return now;
    }
    bool fileExists(const std::string& path) override { return has(path); }
    bool nameTaken(const std::string& path) override {
        return has(path) || std::find(otherEntries.begin(), otherEntries.end(), canonical(path)) !=
                                otherEntries.end();
    }
    void deleteFile(const std::string& path) override {
        events.push_back("delete " + path);
        files.erase(canonical(path));
    }
    bool sameFile(const std::string& a, const std::string& b) override {
        return has(a) && has(b) && canonical(a) == canonical(b);
    }
    std::string programFolder() override { return folder; }
    std::optional<CodecExit> runCodec(const CodecCall& call) override {
        calls.push_back(call);
        if (onRunCodec) {
            onRunCodec(call);
        }
        events.push_back("codec " + codecArguments(call).front() + " " + call.output);
        return convert(call);
    }
    AheadPlatform* workAhead() override { return ahead; }

    // What the codec does with a call: the output's text tells what it was made from.
    std::optional<CodecExit> convert(const CodecCall& call) {
        const std::string& input = call.input;
        const std::string& output = call.output;
        CodecOutcome outcome = CodecOutcome::Ok;
        if (const auto byInput = outcomeByInput.find(canonical(input));
            byInput != outcomeByInput.end()) {
            outcome = byInput->second;
        } else if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        switch (outcome) {
            case CodecOutcome::NotStarted:
                return std::nullopt;
            case CodecOutcome::Fail:
                return CodecExit{false, 1};
            case CodecOutcome::Crash:
                return CodecExit{true, 6};
            case CodecOutcome::NoOutput:
                return CodecExit{false, 0};
            case CodecOutcome::Ok:
                break;
        }
        if (!has(input)) {
            return CodecExit{false, 1};
        }
        const std::string kind = call.kind == CodecKind::Decode ? "wav(" : "mp3(";
        const auto grows = growth.find(canonical(input));
        const std::string text = kind + content(input) +
                                 std::string(grows == growth.end() ? 0 : grows->second, '+') + ")";
        if (!smallFolder.empty() && canonical(output).rfind(smallFolder, 0) == 0 &&
            bytesIn(smallFolder) - (has(output) ? content(output).size() : 0) + text.size() >
                smallFolderBytes) {
            return CodecExit{false, kCodecExitDiskFull};
        }
        addFile(output, text);
        return CodecExit{false, 0};
    }

  private:
    static constexpr std::uint32_t kStart = 0xFFFFFE00u;
    std::vector<std::pair<std::uint32_t, std::function<void()>>> m_scheduled;
};

// Codec runs in the background over the same files: a job ends at its `pollsToEnd`-th poll
// (or when waited for), converting what its input holds at that moment.
class FakeAhead : public AheadPlatform {
  public:
    explicit FakeAhead(FakePlatform& platform) : m_platform(platform) {}

    int cores = 3;        // of the window's budget
    bool pooled = false;  // the codecs share one pool of threads instead of holding shares
    int pollsToEnd = 2;
    // Polls to the end for a job that reads this input, where it differs.
    std::map<std::string, int> pollsByInput;
    // Owners of the planted temporaries (".ahead~OWNER-N") that are still alive.
    std::vector<std::string> liveOwners;
    std::uint64_t free = std::uint64_t(1) << 40;
    int started = 0;
    int stopped = 0;
    int taken = 0;
    int mostRunning = 0;
    std::size_t mostTemporaries = 0;  // of work ahead at once
    int mostThreads = 0;              // the most encoder threads of the jobs running at once
    std::vector<CodecCall> startedCalls;

    int runningNow() const { return static_cast<int>(m_running.size()); }
    int threadsRunning() const {
        int threads = 0;
        for (const auto& [id, running] : m_running) {
            threads += running.first.threads;
        }
        return threads;
    }
    // Temporaries of work ahead still in the files.
    std::vector<std::string> temporariesLeft() const {
        std::vector<std::string> left;
        for (const auto& [path, text] : m_platform.files) {
            if (path.find("/.ahead-") != std::string::npos) {
                left.push_back(path);
            }
        }
        return left;
    }

    CodecBudget& codecBudget() override {
        if (!m_budget || (m_budget->threadsInUse() == 0 && m_budget->cores() != cores)) {
            m_budget.emplace(cores);
            if (pooled) {
                m_budget->shareThroughPool();
            }
        }
        return *m_budget;
    }
    std::optional<Job> startCodec(const CodecCall& call) override {
        if (m_platform.outcomeByInput.count(m_platform.canonical(call.input)) != 0 &&
            m_platform.outcomeByInput[m_platform.canonical(call.input)] ==
                CodecOutcome::NotStarted) {
            return std::nullopt;
        }
        ++started;
        startedCalls.push_back(call);
        m_running[++m_next] = {call, 0};
        mostRunning = std::max(mostRunning, runningNow());
        mostThreads = std::max(mostThreads, threadsRunning());
        return m_next;
    }
    std::optional<CodecExit> pollCodec(Job job) override {
        const auto own = pollsByInput.find(m_running.at(job).first.input);
        if (++m_running.at(job).second < (own == pollsByInput.end() ? pollsToEnd : own->second)) {
            return std::nullopt;
        }
        return waitCodec(job);
    }
    CodecExit waitCodec(Job job) override {
        const CodecCall call = m_running.at(job).first;
        m_running.erase(job);
        return m_platform.convert(call).value_or(CodecExit{false, 1});
    }
    void stopCodec(Job job) override {
        ++stopped;
        m_running.erase(job);
    }
    std::optional<FileStamp> stamp(const std::string& path) override {
        if (!m_platform.has(path)) {
            return std::nullopt;
        }
        const std::string canonical = m_platform.canonical(path);
        return FileStamp{1, std::hash<std::string>{}(canonical), m_platform.content(path).size(),
                         m_platform.versions[canonical], m_platform.changes[canonical]};
    }
    std::string readHead(const std::string& path, std::size_t bytes) override {
        return m_platform.has(path) ? m_platform.content(path).substr(0, bytes) : std::string();
    }
    void removeStaleTemporaries(const std::string& folder) override {
        const std::string prefix = m_platform.canonical(folder) + ".ahead~";
        for (auto it = m_platform.files.begin(); it != m_platform.files.end();) {
            const std::string& path = it->first;
            const bool planted = path.rfind(prefix, 0) == 0;
            const std::string owner =
                planted ? path.substr(prefix.size(), path.find('-', prefix.size()) - prefix.size())
                        : std::string();
            if (planted &&
                std::find(liveOwners.begin(), liveOwners.end(), owner) == liveOwners.end()) {
                it = m_platform.files.erase(it);
            } else {
                ++it;
            }
        }
    }
    void touch(const std::string& path) override {
        m_platform.modifiedAt[m_platform.canonical(path)] = ++m_platform.fileClock;
    }
    std::optional<std::string> createTemporary(const std::string& folder) override {
        const std::string path = folder + ".ahead-" + std::to_string(++m_temporaries);
        if (m_platform.nameTaken(path)) {
            return std::nullopt;
        }
        m_platform.addFile(path, "");
        mostTemporaries = std::max(mostTemporaries, temporariesLeft().size());
        return path;
    }
    bool renameNoReplace(const std::string& from, const std::string& to) override {
        if (m_platform.nameTaken(to) || !m_platform.has(from)) {
            return false;
        }
        // A rename keeps the file's times.
        const std::int64_t time = m_platform.modifiedAt[m_platform.canonical(from)];
        m_platform.addFile(to, m_platform.content(from));
        m_platform.modifiedAt[m_platform.canonical(to)] = time;
        m_platform.files.erase(m_platform.canonical(from));
        ++taken;
        return true;
    }
    std::optional<std::uint64_t> freeSpace(const std::string& folder) override {
        if (!m_platform.smallFolder.empty() &&
            m_platform.canonical(folder).rfind(m_platform.smallFolder, 0) == 0) {
            return m_platform.smallFolderBytes - m_platform.bytesIn(m_platform.smallFolder);
        }
        return free;
    }

  private:
    FakePlatform& m_platform;
    std::map<Job, std::pair<CodecCall, int>> m_running;
    Job m_next = 0;
    int m_temporaries = 0;
    std::optional<CodecBudget> m_budget;
};

}  // namespace tembrel::testing
