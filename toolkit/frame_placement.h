#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

namespace tembrel {

// A top-level window's outer rectangle: its client area with the window manager's frame
// around it (none yet before the window has been framed).
QRect outerFrame(const QWidget& window);

// Places a top-level window so that its outer frame's top left corner is where(outer size).
// Until the window manager has framed the window its frame is unknown: the frame of another
// framed window of ours stands in for it, and once the window is exposed, and so framed, it
// is placed again with its own frame where that differs.
void placeByFrame(QWidget& window, const std::function<QPoint(QSize)>& where);

// Places a top-level window so that its outer frame is centred on the primary screen, each
// coordinate at least 0.
void centreOnScreen(QWidget& window);

}  // namespace tembrel
