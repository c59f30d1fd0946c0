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

#include "conversion/batch_run.h"
#include "toolkit/list_error.h"

namespace tembrel::testing {

// The main window's controls as plain values; entryAt throws like the real list box.
class FakeWindow : public BatchControls {
  public:
    std::string folderText = "/out";
    std::vector<std::string> entries;
    int mode = 1;  // which of RadioButton1..3 is checked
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
    bool mp3ToWavChecked() override { return mode == 1; }
    bool wavToMp3Checked() override { return mode == 2; }
    bool mp3ToMp3Checked() override { return mode == 3; }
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
    void switchMode(int newMode) {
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
    std::string folder = "/apps/";
    std::uint32_t now = 0xFFFFFE00u;  // wraps during the first entry's pauses
    int waits = 0;
    int dispatches = 0;
    long tickReads = 0;
    std::function<void(const std::string&)> onMessage;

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
        events.push_back("codec " + call.arguments.front() + " " + call.arguments.back());
        CodecOutcome outcome = CodecOutcome::Ok;
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        const std::string& input = call.arguments[call.arguments.size() - 2];
        const std::string& output = call.arguments.back();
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
        const std::string kind = call.arguments.front() == "--decode" ? "wav(" : "mp3(";
        files[canonical(output)] = kind + content(input) + ")";
        return CodecExit{false, 0};
    }

  private:
    static constexpr std::uint32_t kStart = 0xFFFFFE00u;
    std::vector<std::pair<std::uint32_t, std::function<void()>>> m_scheduled;
};

}  // namespace tembrel::testing
