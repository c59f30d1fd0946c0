// A program that starts like Tembrel and then plays a user's part, so that ending the
// program can be checked on a real process: its exit code, and that nothing waits for OK.
//
//   exit_driver during-run OUTPUT ENTRY...   Convert, then "Exit" inside the first pause
//   exit_driver close OUTPUT ENTRY...        close the window at once, as its close box does
//
// Prints "status=<status line>" and "boxes-shown=<n>" when the loop has ended.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "toolkit/application.h"
#include "toolkit/frame_placement.h"
#include "toolkit/list_access.h"
#include "ui/main_window.h"
#include "wiring/batch_adapters.h"
#include "wiring/conversion_actions.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication qtApplication(argc, argv);
    tembrel::Application application;
    // Qt's own list: on Windows it comes from the Unicode command line, whole.
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments[1];

    // The test reads the codec's calls from its log: each must be the run's own.
    tembrel::ToolkitBatchPlatform platform(application);
    platform.setWorkAhead(false);
    tembrel::ConversionActions actions(application, &platform);
    tembrel::MainWindow window(application, actions);
    window.outputFolderEdit()->setText(arguments[2]);
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        tembrel::ListAccess(*window.inputList()).append(arguments[i]);
    }
    window.show();
    tembrel::centreOnScreen(window);

    // Counts every modal window shown, however briefly. (A timer polling for one would miss a
    // short one, and its wake-ups would hide a loop that sleeps on after the end request.)
    class ModalWatch : public QObject {
      public:
        int shown = 0;

      protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow() &&
                widget->isModal()) {
                ++shown;
            }
            return false;
        }
    } watch;
    qtApplication.installEventFilter(&watch);

    if (mode == QLatin1String("during-run")) {
        QTimer::singleShot(0, [&] { window.convertButton()->click(); });
        // The first pause lasts a second from the click.
        QTimer::singleShot(400, [&] { window.exitButton()->click(); });
    } else {
        QTimer::singleShot(0, [&] { window.close(); });
    }
    const int exitCode = application.run();

    std::printf("status=%s\nboxes-shown=%d\n",
                window.statusLabel()->text().toLocal8Bit().constData(), watch.shown);
    return exitCode;
}
