#include <QApplication>
#include <QIcon>

#include "toolkit/application.h"
#include "toolkit/frame_placement.h"
#include "ui/about_window.h"
#include "ui/main_window.h"

// Start-up: the application, the main window first (so it is the main one), the About window
// hidden, then the loop. No argument is read; the exit code is always 0.
int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication qtApplication(argc, argv);
    tembrel::Application application;
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tembrel/icon.png")));
    // Lets a desktop match the window to its installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Tembrel"));

    tembrel::Form1 = new tembrel::TForm1(application);
    Form2 = new TForm2(application, tembrel::Form1);
    tembrel::Form1->setAboutWindow(*Form2);

    tembrel::Form1->show();
    tembrel::centreOnScreen(*tembrel::Form1);
    const int exitCode = application.run();

    delete Form2;
    Form2 = nullptr;
    delete tembrel::Form1;
    tembrel::Form1 = nullptr;
    return exitCode;
}
