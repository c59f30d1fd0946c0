#include "toolkit/frame_placement.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tembrel {

namespace {

QMargins ownFrame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && handle->isExposed() ? handle->frameMargins() : QMargins();
}

// What the window manager's frame will most likely be: that of a framed window of ours.
QMargins expectedFrame(const QWidget& window) {
    if (const QWindow* handle = window.windowHandle(); handle != nullptr && handle->isExposed()) {
        return handle->frameMargins();
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        const QMargins frame = ownFrame(*other);
        if (other != &window && other->isVisible() && !frame.isNull()) {
            return frame;
        }
    }
    return {};
}

void place(QWidget& window, const std::function<QPoint(QSize)>& where, const QMargins& frame) {
    const QSize outer = window.size().grownBy(frame);
    const QPoint topLeft = where(outer);
    QWindow* handle = window.windowHandle();
    if (handle != nullptr && handle->isExposed()) {
        // Framed: the window manager places the frame itself. (A move of the client area can
        // be lost here, when Qt has already been told of a position it has not yet taken.)
        handle->setFramePosition(topLeft);
    } else {
        window.setGeometry(QRect(topLeft + QPoint(frame.left(), frame.top()), window.size()));
    }
}

// Places the window again on its first exposure if its own frame is not the one assumed.
class PlaceWhenFramed : public QObject {
  public:
    PlaceWhenFramed(QWidget& window, std::function<QPoint(QSize)> where, QMargins assumed)
        : QObject(&window), m_window(window), m_where(std::move(where)), m_assumed(assumed) {
        window.windowHandle()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched == m_window.windowHandle() &&
            m_window.windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            const QMargins frame = m_window.windowHandle()->frameMargins();
            if (frame != m_assumed) {
                place(m_window, m_where, frame);
            }
            deleteLater();
        }
        return false;
    }

  private:
    QWidget& m_window;
    std::function<QPoint(QSize)> m_where;
    QMargins m_assumed;
};

}  // namespace

QRect outerFrame(const QWidget& window) {
    return window.geometry().marginsAdded(ownFrame(window));
}

void placeByFrame(QWidget& window, const std::function<QPoint(QSize)>& where) {
    const QMargins frame = expectedFrame(window);
    place(window, where, frame);
    QWindow* handle = window.windowHandle();
    if (handle != nullptr && !handle->isExposed()) {
        new PlaceWhenFramed(window, where, frame);
    }
}

void centreOnScreen(QWidget& window) {
    placeByFrame(window, [](QSize outer) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
        return area.topLeft() + QPoint(std::max(0, (area.width() - outer.width()) / 2),
                                       std::max(0, (area.height() - outer.height()) / 2));
    });
}

}  // namespace tembrel
