// The real window (offscreen) with its real pauses and work ahead, converting every WAV of a
// folder to MP3: what run.sh watches from outside while it runs.
//
//   window_cpu_bench FOLDER OUTPUT
// Prints "status=<the status line>" when the run ends.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>

#include "bench/fixed_folder.h"
#include "toolkit/application.h"
#include "ui/main_window.h"
#include "wiring/batch_adapters.h"
#include "wiring/conversion_actions.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_cpu_bench FOLDER OUTPUT\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qtApplication(argc, argv);
    tembrel::Application application;
    tembrel::bench::FixedFolder chooser(QString::fromLocal8Bit(argv[1]));
    tembrel::ToolkitBatchPlatform platform(application);

    tembrel::ConversionActions actions(application, &platform);
    tembrel::MainWindow window(application, actions, {.folderChooser = &chooser});
    window.show();
    window.wavToMp3Button()->click();
    window.qualityList()->setCurrentIndex(
        window.qualityList()->findText("High quality, slow (recommended)"));
    window.bitrateList()->setCurrentIndex(
        window.bitrateList()->findText("128 Kbit/s (recommended)"));
    window.addFolderButton()->click();
    window.outputFolderEdit()->setText(QString::fromLocal8Bit(argv[2]));
    window.convertButton()->click();
    std::printf("status=%s\n", window.statusLabel()->text().toLocal8Bit().constData());
    return window.statusLabel()->text() == QLatin1String("Done!") ? 0 : 1;
}
