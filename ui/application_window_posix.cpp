#include "ui/application_window.h"

namespace tembrel {

// The main window is an ordinary top-level window here, which the desktop's taskbar lists.
class ApplicationWindow::Native {};

ApplicationWindow::ApplicationWindow(const QString&) {}

ApplicationWindow::~ApplicationWindow() = default;

void ApplicationWindow::own(QWidget&) {}

void ApplicationWindow::show() {}

}  // namespace tembrel
