#include <QApplication>
#include <QIcon>

#include "toolkit/application.h"
#include "wiring/program.h"

// Start-up: the application, then the program's windows and loop. No argument is read; the
// exit code is always 0.
int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication qtApplication(argc, argv);
    tembrel::Application application;
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tembrel/icon.png")));
    // Lets a desktop match the window to its installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Tembrel"));
    return tembrel::runProgram(application);
}
