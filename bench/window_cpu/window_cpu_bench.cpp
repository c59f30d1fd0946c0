// The real window (offscreen) with its real pauses and work ahead, converting every WAV of a
// folder to MP3: what run.sh watches from outside while it runs.
//
//   window_cpu_bench FOLDER OUTPUT
// Prints "status=<Label5>" when the run ends.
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

    tembrel::TForm1 form(application, {.folderChooser = &chooser, .batchPlatform = &platform});
    form.show();
    form.RadioButton2->click();
    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("High quality, slow (recommended)"));
    form.ComboBox2->setCurrentIndex(form.ComboBox2->findText("128 Kbit/s (recommended)"));
    form.SpeedButton2->click();
    form.Edit1->setText(QString::fromLocal8Bit(argv[2]));
    form.SpeedButton5->click();
    std::printf("status=%s\n", form.Label5->text().toLocal8Bit().constData());
    return form.Label5->text() == QLatin1String("Done!") ? 0 : 1;
}
