#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class QWidget;

namespace tembrel::testing {

// What a box showed when it was answered.
struct AnsweredBox {
    QString title;
    QString text;
    bool critical = false;  // the error box's icon
    bool hasIcon = false;
    QString objectName;
};

// Answers every modal widget that becomes active, by polling, so that code under test that
// opens a box (and waits in its own loop) goes on. By default it records the box and presses
// its "OK" button; a custom answer gets the widget instead.
class ModalAnswerer : public QObject {
  public:
    using Answer = std::function<void(QWidget&)>;
    explicit ModalAnswerer(Answer answer = {});

    const std::vector<AnsweredBox>& boxes() const { return m_boxes; }
    std::vector<QString> texts() const;

    // Records the box and clicks its "OK" button.
    void pressOk(QWidget& box);

  private:
    void poll();

    Answer m_answer;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::vector<AnsweredBox> m_boxes;
};

// Clicks the OK button of a message or error box; false when it has none.
bool clickOk(QWidget& box);

}  // namespace tembrel::testing
