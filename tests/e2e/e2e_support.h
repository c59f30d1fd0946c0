#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/codec/codec_support.h"
#include "tests/toolkit/modal_answerer.h"
#include "tests/ui/instant_pause_platform.h"
#include "toolkit/application.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "wiring/batch_adapters.h"
#include "wiring/conversion_actions.h"

namespace tembrel::e2e {

namespace fs = std::filesystem;
using test::readBytes;
using test::writeBytes;

using test::TempFolder;

// A stereo or mono 16-bit WAV of a tone.
void writeToneWav(const fs::path& path, double seconds, int rate = 44100, int channels = 2,
                  double frequency = 440.0);

// Encodes with the independent `lame` tool; extra arguments go before the paths.
void writeMp3WithLame(const fs::path& wav, const fs::path& mp3,
                      const std::vector<std::string>& extra = {});

struct Mp3Info {
    bool ok = false;
    int bitrate = 0;  // kbit/s of the first frame
    int rate = 0;
    int channels = 0;
    long long samples = 0;
    std::string title;
    std::string artist;
};
Mp3Info readMp3(const fs::path& path);

struct WavInfo {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    long long frames = 0;
};
WavInfo readWav(const fs::path& path);

// The names in a folder, sorted; sub-folders get a trailing '/'.
std::vector<std::string> listFolder(const fs::path& folder);

// Every entry below a folder as a relative path, sorted; folders get a trailing '/'.
std::vector<std::string> listTree(const fs::path& folder);

// Mounts a fresh tmpfs on `folder` in a mount namespace of this process's own, so nothing
// outside the test sees it. The reason when mounting is not allowed here.
std::optional<std::string> mountTmpfs(const fs::path& folder, bool readOnly,
                                      const std::string& size);

// A program folder with a `codec` in it: the real codec, the stand-in, a script, or none.
class CodecFolder {
  public:
    enum class Kind { Real, Fake, Missing };
    explicit CodecFolder(Kind kind);
    // A shell script as the codec; $REAL_CODEC in it names the real one.
    explicit CodecFolder(const std::string& script);
    std::string folderWithSeparator() const { return m_folder.path() + "/"; }

  private:
    TempFolder m_folder;
};

// The batch platform of the window with the codec taken from a given folder, and pauses that
// take no time.
class TestPlatform : public testing::InstantPausePlatform {
  public:
    TestPlatform(Application& application, std::string programFolder)
        : InstantPausePlatform(application), m_programFolder(std::move(programFolder)) {}
    std::string programFolder() override { return m_programFolder; }

  private:
    std::string m_programFolder;
};

// Answers the file-open dialog with queued paths.
class QueuedFileOpen : public FileOpenRunner {
  public:
    std::vector<QString> answers;
    std::optional<QString> chooseFile(QWidget&, const QString&) override;
};

// Answers the folder chooser with queued folders.
class QueuedFolderChooser : public FolderChooser {
  public:
    std::vector<QString> answers;
    std::optional<QString> chooseFolder(QWidget&) override;
};

// Presses OK on every box the program shows and records what it said. Error boxes are
// recorded with the prefix "error box: ".
class BoxAnswerer {
  public:
    QStringList texts() const;

  private:
    testing::ModalAnswerer m_boxes;
};

// The main window with the test's codec folder, driven through its widgets.
class Window {
  public:
    explicit Window(const CodecFolder& codec);
    MainWindow& mainWindow() { return *m_window; }
    Application& application() { return m_application; }

    void chooseMode(int button);  // 1, 2 or 3: clicks that mode button, in the modes' order
    void chooseQuality(const QString& text);
    void chooseBitrate(const QString& text);
    void setDeleteSources(bool on);
    void setOutputFolder(const QString& text);
    void addFile(const fs::path& path);      // through "<Add File"
    void addFolder(const fs::path& folder);  // through "<Add Folder"
    void convert();                          // clicks "Convert"; returns when the run has ended
    void setWorkAhead(bool on) { m_platform.setWorkAhead(on); }
    // Done once, from inside the next pause of a run (one action per pause).
    void duringPause(std::function<void()> action);
    QString status() const;
    QStringList entries() const;

  private:
    Application m_application;
    TestPlatform m_platform;
    QueuedFileOpen m_fileOpen;
    QueuedFolderChooser m_folders;
    ConversionActions m_actions{m_application, &m_platform};
    std::unique_ptr<MainWindow> m_window;
};

QString q(const fs::path& path);

}  // namespace tembrel::e2e
