// The real window in a process of its own (offscreen, real pauses, work ahead on), converting
// every WAV of a folder to MP3, for the tests that do to the window what only a process
// suffers: a kill.
//
//   window_process SOURCE_FOLDER OUTPUT_FOLDER
// Exits 0 when the run ended with "Done!".
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "toolkit/application.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "wiring/batch_adapters.h"
#include "wiring/conversion_actions.h"

namespace {

class OneFolder : public tembrel::FolderChooser {
  public:
    explicit OneFolder(QString folder) : m_folder(std::move(folder)) {}
    std::optional<QString> chooseFolder(QWidget&) override { return m_folder; }

  private:
    QString m_folder;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApplication(argc, argv);
    tembrel::Application application;
    OneFolder sources(QString::fromLocal8Bit(argv[1]));
    tembrel::ToolkitBatchPlatform platform(application);
    tembrel::ConversionActions actions(application, &platform);
    tembrel::MainWindow window(application, actions, {.folderChooser = &sources});
    window.show();
    window.wavToMp3Button()->click();
    window.qualityList()->setCurrentIndex(
        window.qualityList()->findText("Normal quality, normal speed"));
    window.bitrateList()->setCurrentIndex(window.bitrateList()->findText("64  Kbit/s"));
    window.addFolderButton()->click();
    window.outputFolderEdit()->setText(QString::fromLocal8Bit(argv[2]));
    window.convertButton()->click();
    return window.statusLabel()->text() == QLatin1String("Done!") ? 0 : 1;
}
