/*
 * Runs the real batch code on real files and child processes, with the form and the clock replaced
 * by plain objects. A test fills the fields of `controls`, may script the codec with plan(), then
 * calls run(). The batch reads its settings through Controls and reaches files and the codec
 * through RealPlatform. What it reports stays in public fields, the status text in one object and
 * the messages in the other, for the test to check afterwards.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/codec_environment.h"
#include "conversion/batch_run.h"
#include "conversion/modes.h"
#include "platform/files.h"
#include "platform/process.h"
#include "system.h"
#include "tests/support/temp_folder.h"

namespace tembrel {

class Controls : public BatchControls {
  public:
    std::string folder;
    std::vector<std::string> entries;
    ConversionMode mode = ConversionMode::Mp3ToWav;
    bool deleteSources = false;
    std::string status;

    std::string outputFolderText() override { return folder; }
    int entryCount() override { return static_cast<int>(entries.size()); }
    // at() throws for a position outside the list, so a miscounting batch fails the test instead
    // of reading stray memory.
    std::string entryAt(int position) override { return entries.at(position); }
    bool mp3ToWavChecked() override { return mode == ConversionMode::Mp3ToWav; }
    bool wavToMp3Checked() override { return mode == ConversionMode::WavToMp3; }
    bool mp3ToMp3Checked() override { return mode == ConversionMode::Mp3ToMp3; }
    std::string qualityText() override { return "Normal quality, normal speed"; }
    std::string bitrateText() override { return "128 Kbit/s (recommended)"; }
    bool deleteSourcesChecked() override { return deleteSources; }
    // Each text overwrites the last, so a test sees only the final status.
    void setStatusText(const std::string& text) override { status = text; }
};

// Real files and processes; a clock that moves only when the pause waits, so no test sleeps.
class RealPlatform : public BatchPlatform {
  public:
    std::vector<std::string> messages;
    std::uint32_t now = 0;

    void showMessage(const std::string& text) override { messages.push_back(text); }
    void processMessages() override {}
    // Returns at once: a wait of 50 ms takes `now` from 0 to 50.
    void waitForEvent(std::uint32_t timeoutMs) override { now += timeoutMs; }
    std::uint32_t tickCount() override { return now; }
    bool fileExists(const std::string& path) override { return platform::fileExists(path); }
    bool nameTaken(const std::string& path) override { return platform::nameTaken(path); }
    void deleteFile(const std::string& path) override { platform::deleteFile(path); }
    bool sameFile(const std::string& a, const std::string& b) override {
        return platform::sameFile(a, b);
    }
    std::string programFolder() override {
        const std::string codec = testing::fakeCodecPath();
        // Keeps the trailing separator: "/b/fake_codec" gives "/b/".
        return codec.substr(0, codec.rfind(test::kSeparator) + 1);
    }
    std::optional<CodecExit> runCodec(const CodecCall& call) override {
        // As the window renders it at the process boundary.
        platform::Command command{call.program, codecArguments(call), codecCommandLine(call), {}};
        if (call.threads > 0) {
            command.environment.push_back(
                {std::string(kCodecThreadsVariable), std::to_string(call.threads)});
        }
        const auto status = platform::runCommand(command);
        // No status means the codec never started, which ends the whole run; a codec that ran and
        // failed costs only its own file.
        if (!status) {
            return std::nullopt;
        }
        return CodecExit{status->signalled, status->code};
    }
};

// The batch run over the real platform functions, real files and the fake codec, in a fresh
// folder with in/ and out/.
class RealRun : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::setVariable("FAKE_CODEC_LOG", dir / "log");
        testing::setVariable("FAKE_CODEC_PLAN", dir / "plan");
        // Variables outlive a test within one process, so settings left by an earlier one would
        // steer this codec.
        testing::unsetVariable("FAKE_CODEC_RULES");
        testing::unsetVariable("FAKE_CODEC_DEFAULT");
        dir.makeFolder("in");
        dir.makeFolder("out");
    }
    // One line per codec run, in order; call it before run().
    void plan(const std::string& lines) { dir.write("plan", lines); }
    void run() { runBatch(controls, platform, style); }
    // "in" + separator + name
    static std::string in(const std::string& name) {
        // The separator is a char: added straight to the literal "in" it would move the pointer,
        // not append.
        return "in" + std::string(1, test::kSeparator) + name;
    }
    static std::string out(const std::string& name) {
        return "out" + std::string(1, test::kSeparator) + name;
    }

    test::TempFolder dir;
    Controls controls;
    RealPlatform platform;
    PathStyle style = testing::nativeStyle();
};

}  // namespace tembrel
