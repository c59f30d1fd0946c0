// One whole batch through the real window (offscreen) with its real pauses and the real codec:
// the time from "Convert" to "Done!".
//
//   batch_bench MODE FOLDER OUTPUT [ahead|one-at-a-time]
//     MODE 2: WAV to MP3, 3: MP3 to MP3; FOLDER is listed with "<Add Folder".
// Prints "seconds=<wall time> files=<outputs>".
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>

#include "bench/fixed_folder.h"
#include "toolkit/application.h"
#include "ui/main_window.h"
#include "wiring/batch_adapters.h"
#include "wiring/conversion_actions.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: batch_bench MODE FOLDER OUTPUT [ahead|one-at-a-time]\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qtApplication(argc, argv);
    tembrel::Application application;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    tembrel::bench::FixedFolder chooser(QString::fromLocal8Bit(argv[2]));
    const QString output = QString::fromLocal8Bit(argv[3]);
    tembrel::ToolkitBatchPlatform platform(application);
    platform.setWorkAhead(argc < 5 || QLatin1String(argv[4]) != QLatin1String("one-at-a-time"));

    tembrel::ConversionActions actions(application, &platform);
    tembrel::MainWindow window(application, actions, {.folderChooser = &chooser});
    window.show();
    (mode == QLatin1String("3") ? window.mp3ToMp3Button() : window.wavToMp3Button())->click();
    window.qualityList()->setCurrentIndex(
        window.qualityList()->findText("High quality, slow (recommended)"));
    window.bitrateList()->setCurrentIndex(
        window.bitrateList()->findText("128 Kbit/s (recommended)"));
    window.addFolderButton()->click();
    window.outputFolderEdit()->setText(output);

    // A file that cannot be converted is reported in a box, which waits for OK: pressed at once.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            if (auto* ok = box->findChild<QPushButton*>()) {
                ok->click();
            }
        }
    });
    answerer.start(20);

    QElapsedTimer clock;
    clock.start();
    window.convertButton()->click();
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;

    const int files = static_cast<int>(QDir(output).entryList(QDir::Files | QDir::Hidden).size());
    std::printf("seconds=%.2f files=%d status=%s\n", seconds, files,
                window.statusLabel()->text().toLocal8Bit().constData());
    return window.statusLabel()->text() == QLatin1String("Done!") ? 0 : 1;
}
