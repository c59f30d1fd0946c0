#pragma once

#include "conversion/batch_run.h"
#include "conversion/ports.h"

namespace tembrel {

class Application;
class TForm1;

// The batch run's view of the main window. Texts cross the widget boundary as UTF-8; list
// entries as the bytes the list keeps.
class Form1Controls : public BatchControls {
  public:
    explicit Form1Controls(TForm1& form) : m_form(form) {}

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
    TForm1& m_form;
};

// The batch run's platform: the toolkit's message box and event pump, and the operating
// system's clock, files and processes. The codec is taken from the program folder.
class ToolkitBatchPlatform : public BatchPlatform {
  public:
    explicit ToolkitBatchPlatform(Application& application) : m_application(application) {}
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
};

// "<Add Folder"'s search over the operating system's folders.
class SystemDirectorySearch : public DirectorySearch {
  public:
    std::vector<std::string> search(const std::string& pattern) override;
};

}  // namespace tembrel
