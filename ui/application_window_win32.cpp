#include <windows.h>

#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "ui/application_window.h"

namespace tembrel {

// A window of Qt's, so that Qt keeps it as the owner of the windows whose transient parent it is
// through every showing (Qt sets a window's owner from its transient parent whenever it shows
// it); the rest is what Qt has no word for: no size, and the tool style of the owned windows.
class ApplicationWindow::Native : public QWindow {
  public:
    QPointer<QWidget> first;

  protected:
    // Every other window of the program that would stand alone (the message boxes) is owned by
    // this one too, when it is shown, so that it has no taskbar entry of its own.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const Qt::WindowType type = widget->windowType();
            QWindow* handle = widget->windowHandle();
            if ((type == Qt::Window || type == Qt::Dialog) && handle != nullptr &&
                handle->transientParent() == nullptr) {
                handle->setTransientParent(this);
            }
        }
        return false;
    }

    // Windows would give a window with a title bar its smallest size for dragging.
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override {
        auto* msg = static_cast<MSG*>(message);
        if (type == "windows_generic_MSG" && msg->message == WM_GETMINMAXINFO) {
            auto* limits = reinterpret_cast<MINMAXINFO*>(msg->lParam);
            limits->ptMinTrackSize = POINT{0, 0};
            *result = 0;
            return true;
        }
        return QWindow::nativeEvent(type, message, result);
    }

    // A click on the taskbar entry activates this window, which has nothing to show: the
    // program's window takes the activation. Qt itself hands it to a modal window that blocks
    // this one.
    void focusInEvent(QFocusEvent* event) override {
        QWindow::focusInEvent(event);
        if (first != nullptr && first->isVisible() && QGuiApplication::modalWindow() == nullptr) {
            first->activateWindow();
        }
    }
};

ApplicationWindow::ApplicationWindow(const QString& title) : m_native(std::make_unique<Native>()) {
    m_native->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    m_native->setTitle(title);
    m_native->create();
    QGuiApplication::instance()->installEventFilter(m_native.get());
}

ApplicationWindow::~ApplicationWindow() = default;

void ApplicationWindow::own(QWidget& window) {
    const auto handle = reinterpret_cast<HWND>(window.winId());
    window.windowHandle()->setTransientParent(m_native.get());
    if (m_native->first == nullptr) {
        m_native->first = &window;
    }
    // A tool window is never listed on the taskbar, whatever owns it.
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_EXSTYLE);
    SetWindowLongPtrW(handle, GWL_EXSTYLE, (style | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW);
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void ApplicationWindow::show() {
    m_native->show();
    // Shown, so that the taskbar lists it, but of no size, in the middle of the screen.
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    SetWindowPos(reinterpret_cast<HWND>(m_native->winId()), nullptr, centre.x(), centre.y(), 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tembrel
