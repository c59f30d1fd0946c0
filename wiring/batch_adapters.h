#pragma once

#include "conversion/ahead/ahead_platform.h"
#include "conversion/batch_run.h"
#include "conversion/ports.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/process.h"
#include "platform/thread_pool.h"

namespace tembrel {

class Application;
class MainWindow;

// A codec job rendered at the process boundary: the argument vector, the command-line text that
// Windows takes as it is, and the codec's threads in its environment (none for 0: the codec
// takes every core).
platform::Command codecCommand(const CodecCall& call);

// The batch run's view of the main window. Texts cross the widget boundary as UTF-8; list
// entries as the bytes the list keeps.
class MainWindowControls : public BatchControls {
  public:
    explicit MainWindowControls(MainWindow& window) : m_window(window) {}

    std::string outputFolderText() override;
    int entryCount() override;
    std::string entryAt(int position) override;
    bool mp3ToWavChecked() override;
    bool wavToMp3Checked() override;
    bool mp3ToMp3Checked() override;
    std::string qualityText() override;
    std::string bitrateText() override;
    bool deleteSourcesChecked() override;
    void setStatusText(const std::string& text) override;

  private:
    MainWindow& m_window;
};

// Work ahead over the operating system's processes and files.
class SystemAheadPlatform : public AheadPlatform {
  public:
    explicit SystemAheadPlatform(Application& application);
    ~SystemAheadPlatform() override;
    CodecBudget& codecBudget() override { return m_budget; }
    std::optional<Job> startCodec(const CodecCall& call) override;
    std::optional<CodecExit> pollCodec(Job job) override;
    CodecExit waitCodec(Job job) override;
    void stopCodec(Job job) override;
    std::optional<FileStamp> stamp(const std::string& path) override;
    std::string readHead(const std::string& path, std::size_t bytes) override;
    std::optional<std::string> createTemporary(const std::string& folder) override;
    void removeStaleTemporaries(const std::string& folder) override;
    bool renameNoReplace(const std::string& from, const std::string& to) override;
    void touch(const std::string& path) override;
    std::optional<std::uint64_t> freeSpace(const std::string& folder) override;

    // The command for a codec run, with its client of the window's pool of threads (served by
    // the call's place in the list) when there is a pool; forget the client once the codec has
    // ended, which gives back whatever it still held.
    struct PooledCommand {
        platform::Command command;
        std::optional<platform::ThreadPool::Client> client;
    };
    PooledCommand pooledCommand(const CodecCall& call);
    void forget(const std::optional<platform::ThreadPool::Client>& client);

  private:
    struct Running {
        std::intptr_t process = 0;
        std::optional<platform::ThreadPool::Client> client;
    };
    void ended(std::map<Job, Running>::iterator running);

    Application& m_application;
    // One for the window, shared by every codec it starts, nested runs' too; null where the
    // system could not make it, and each codec then runs on the share the budget gives it.
    std::unique_ptr<platform::ThreadPool> m_pool;
    // One for the window: every run, nested ones too, starts its jobs within it.
    CodecBudget m_budget;
    std::map<Job, Running> m_processes;
    Job m_next = 0;
};

// The batch run's platform: the toolkit's message box and event pump, and the operating
// system's clock, files and processes. The codec is taken from the program folder.
class ToolkitBatchPlatform : public BatchPlatform {
  public:
    explicit ToolkitBatchPlatform(Application& application)
        : m_application(application), m_ahead(application) {}

    // Work ahead is on unless a test turns it off to compare the two.
    void setWorkAhead(bool on) { m_workAheadOn = on; }
    AheadPlatform* workAhead() override { return m_workAheadOn ? &m_ahead : nullptr; }
    void showMessage(const std::string& text) override;
    void processMessages() override;
    void waitForEvent(std::uint32_t timeoutMs) override;
    std::uint32_t tickCount() override;
    bool fileExists(const std::string& path) override;
    bool nameTaken(const std::string& path) override;
    void deleteFile(const std::string& path) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    std::string programFolder() override;
    std::optional<CodecExit> runCodec(const CodecCall& call) override;

  protected:
    Application& application() { return m_application; }

  private:
    Application& m_application;
    SystemAheadPlatform m_ahead;
    bool m_workAheadOn = true;
};

// "<Add Folder"'s search over the operating system's folders.
class SystemDirectorySearch : public DirectorySearch {
  public:
    std::vector<std::string> search(const std::string& pattern) override;
};

}  // namespace tembrel
