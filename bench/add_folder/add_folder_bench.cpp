// "<Add Folder" on a folder with many matching files: the time from the click to the filled
// list (the handler's return), and to the list's first paint after it.
//
//   add_folder_bench [FILES] [ROUNDS]     defaults: 20000 files, 7 rounds
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/fixed_folder.h"
#include "toolkit/application.h"
#include "ui/main_window.h"
#include "wiring/conversion_actions.h"

namespace {

// Needs at least one value. It sorts its own copy, so the caller's vector keeps its order. Seven
// values give index 3, the true middle; four give index 2, the upper of the two middle ones.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so the variable must be set
    // before that. A value from the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;

    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    for (int i = 0; i < files; ++i) {
        // Zero-padded to five digits, so 7 gives track_00007.mp3. The file stays empty, and it
        // closes at the end of each pass, so descriptors do not pile up.
        QFile file(folder.filePath(QStringLiteral("track_%1.mp3").arg(i, 5, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly)) {
            return 1;
        }
    }
    // Names of the other mode are searched past, as in a mixed folder.
    for (int i = 0; i < files / 10; ++i) {
        QFile file(folder.filePath(QStringLiteral("take_%1.wav").arg(i)));
        if (!file.open(QIODevice::WriteOnly)) {
            return 1;
        }
    }

    // The window keeps a pointer to the chooser, so the chooser is declared first and destroyed
    // last.
    tembrel::bench::FixedFolder chooser(folder.path());
    tembrel::Application tembrelApplication;
    tembrel::ConversionActions actions(tembrelApplication);
    tembrel::MainWindow window(tembrelApplication, actions, {.folderChooser = &chooser});
    window.show();
    // Handles the events that showing the window queued, so that the first round does not pay for
    // them.
    QApplication::processEvents();

    std::vector<double> filled;
    std::vector<double> painted;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The click is delivered synchronously: the handler has returned before the next line
        // reads the timer.
        QTest::mouseClick(window.addFolderButton(), Qt::LeftButton);
        filled.push_back(timer.nsecsElapsed() / 1e6);
        // Paints at once instead of queuing an update, so the second time includes the first.
        window.inputList()->repaint();
        painted.push_back(timer.nsecsElapsed() / 1e6);
        // The same window serves each round, so a repeated click must neither add entries twice
        // nor let a .wav name in.
        if (window.inputList()->count() != files) {
            std::fprintf(stderr, "expected %d entries, got %d\n", files,
                         window.inputList()->count());
            return 1;
        }
    }
    std::printf("files=%d rounds=%d\n", files, rounds);
    std::printf("click to filled list: median %.1f ms (min %.1f, max %.1f)\n", median(filled),
                *std::min_element(filled.begin(), filled.end()),
                *std::max_element(filled.begin(), filled.end()));
    std::printf("click to painted list: median %.1f ms\n", median(painted));
    return 0;
}
