#include <QApplication>
#include <QIcon>

#include "toolkit/application.h"
#include "toolkit/message_box.h"
#include "ui/Unit1.h"
// The About window is built where its sources are part of the tree.
#ifdef TEMBREL_ABOUT_WINDOW
#include "ui/Unit2.h"
#endif

// Start-up: the application, the main window first (so it is the main one), the About window
// hidden, then the loop. No argument is read; the exit code is always 0.
int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication qtApplication(argc, argv);
    tembrel::Application& application = tembrel::Application::instance();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tembrel/icon.png")));

    tembrel::Form1 = new tembrel::TForm1;
#ifdef TEMBREL_ABOUT_WINDOW
    Form2 = new TForm2(tembrel::Form1);
#endif

    tembrel::Form1->show();
    tembrel::centreOnScreen(*tembrel::Form1);
    const int exitCode = application.run();

#ifdef TEMBREL_ABOUT_WINDOW
    delete Form2;
    Form2 = nullptr;
#endif
    delete tembrel::Form1;
    return exitCode;
}
