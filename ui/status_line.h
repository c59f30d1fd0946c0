#pragma once

#include <QLabel>

namespace tembrel {

// The window's status line: a label that screen readers know as the window's status bar (a
// reader's "read the status bar" finds it), and whose every new text it announces as a
// notification in that bar, which a reader speaks as it comes while the focus is elsewhere.
// Drawn as a plain label.
class StatusLine : public QLabel {
    Q_OBJECT

  public:
    explicit StatusLine(QWidget* parent);

    // Shows the text, the line sized to it, and announces it.
    void setStatus(const QString& text);
};

}  // namespace tembrel
