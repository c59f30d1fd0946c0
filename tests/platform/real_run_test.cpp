// The batch run over the real platform functions, real files and the fake codec: the file
// rules must hold on a real file system, where another spelling of a folder is a symlink.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "conversion/batch_run.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/temp_folder.h"

namespace tembrel {
namespace {

using test::readBytes;
using test::TempFolder;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

class Controls : public BatchControls {
  public:
    std::string folder;
    Texts entries;
    int mode = 1;
    bool deleteSources = false;
    std::string status;

    std::string outputFolderText() override { return folder; }
    int entryCount() override { return static_cast<int>(entries.size()); }
    std::string entryAt(int position) override { return entries.at(position); }
    bool mp3ToWavChecked() override { return mode == 1; }
    bool wavToMp3Checked() override { return mode == 2; }
    bool mp3ToMp3Checked() override { return mode == 3; }
    std::string qualityText() override { return "Normal quality, normal speed"; }
    std::string bitrateText() override { return "128 Kbit/s (recommended)"; }
    bool deleteSourcesChecked() override { return deleteSources; }
    void setStatusText(const std::string& text) override { status = text; }
};

// Real files and processes; a clock that moves only when the pause waits, so no test sleeps.
class RealPlatform : public BatchPlatform {
  public:
    Texts messages;
    std::uint32_t now = 0;

    void showMessage(const std::string& text) override { messages.push_back(text); }
    void processMessages() override {}
    void waitForEvent(std::uint32_t timeoutMs) override { now += timeoutMs; }
    std::uint32_t tickCount() override { return now; }
    bool fileExists(const std::string& path) override { return platform::fileExists(path); }
    void deleteFile(const std::string& path) override { platform::deleteFile(path); }
    bool sameFile(const std::string& a, const std::string& b) override {
        return platform::sameFile(a, b);
    }
    std::string programFolder() override {
        return fs::path(FAKE_CODEC_PATH).parent_path().string() + "/";
    }
    std::optional<CodecExit> runCodec(const CodecCall& call) override {
        const auto status = platform::runProcess(call.program, call.arguments);
        if (!status) {
            return std::nullopt;
        }
        return CodecExit{status->signalled, status->code};
    }
};

class RealRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("FAKE_CODEC_LOG", (dir / "log").c_str(), 1);
        ::setenv("FAKE_CODEC_PLAN", (dir / "plan").c_str(), 1);
        ::unsetenv("FAKE_CODEC_RULES");
        ::unsetenv("FAKE_CODEC_DEFAULT");
        fs::create_directory(dir / "in");
        fs::create_directory(dir / "out");
        style.codecName = fs::path(FAKE_CODEC_PATH).filename().string();
    }
    void plan(const std::string& lines) { dir.write("plan", lines); }
    void run() { runBatch(controls, platform, style); }

    TempFolder dir;
    Controls controls;
    RealPlatform platform;
    PathStyle style = PathStyle::posix();
};

TEST_F(RealRun, FirstFailsSecondSucceedsOnlyTheSecondSourceGoes) {
    const std::string bad = dir.write("in/bad.mp3", "1");
    const std::string good = dir.write("in/good.mp3", "2");
    controls.entries = {bad, good};
    controls.folder = dir / "out";
    controls.deleteSources = true;
    plan("fail\nok\n");
    run();
    EXPECT_EQ(platform.messages, Texts{"Error: Could not convert " + bad + "!"});
    EXPECT_TRUE(fs::exists(bad));
    EXPECT_FALSE(fs::exists(good));
    EXPECT_EQ(readBytes(dir / "out/good.wav"), "2");
    EXPECT_FALSE(fs::exists(dir / "out/bad.wav"));
    EXPECT_EQ(controls.status, "Done!");
}

TEST_F(RealRun, InPlaceThroughASymlinkedSpellingKeepsTheConvertedFile) {
    const std::string source = dir.write("in/song.mp3", "audio");
    fs::create_directory_symlink(dir / "in", dir / "alias");
    struct stat before {};
    ::stat(source.c_str(), &before);
    controls.mode = 3;
    controls.entries = {source};
    controls.folder = dir / "alias";
    controls.deleteSources = true;
    run();
    EXPECT_TRUE(platform.messages.empty());
    struct stat after {};
    ASSERT_EQ(::stat(source.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced by the encode step's file
    EXPECT_EQ(readBytes(source), "audio");
    EXPECT_FALSE(fs::exists(dir / "in/bak.wav"));
}

TEST_F(RealRun, UsersBakWavStaysAndNoTemporaryIsLeftWhenTheEncodeStepCrashes) {
    const std::string source = dir.write("in/song.mp3", "audio");
    dir.write("out/bak.wav", "the user's");
    controls.mode = 3;
    controls.entries = {source};
    controls.folder = dir / "out/";
    controls.deleteSources = true;
    plan("ok\ncrash\n");
    run();
    EXPECT_EQ(platform.messages, Texts{"Error: Could not convert " + source + "!"});
    EXPECT_EQ(readBytes(dir / "out/bak.wav"), "the user's");
    EXPECT_FALSE(fs::exists(dir / "out/bak1.wav"));
    EXPECT_FALSE(fs::exists(dir / "out/song.mp3"));
    EXPECT_EQ(readBytes(source), "audio");
}

TEST_F(RealRun, MissingCodecEndsTheRun) {
    const std::string source = dir.write("in/song.mp3", "audio");
    style.codecName = "no-such-codec";
    controls.entries = {source, source};
    controls.folder = dir / "out";
    controls.deleteSources = true;
    run();
    EXPECT_EQ(platform.messages, Texts{"CreateProcess failed."});
    EXPECT_TRUE(fs::exists(source));
    EXPECT_NE(controls.status, "Done!");
}

}  // namespace
}  // namespace tembrel
