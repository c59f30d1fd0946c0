/*
 * Answers modal boxes while the code under test is blocked in them. A timer looks for a visible
 * modal widget every 10 ms, which also works inside the box's own event loop. A new one goes to
 * the given answer function or, without one, is recorded and has its OK button clicked.
 */
#include "tests/toolkit/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace tembrel::testing {

ModalAnswerer::ModalAnswerer(Answer answer) : m_answer(std::move(answer)) {
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start(10);
}

std::vector<QString> ModalAnswerer::texts() const {
    std::vector<QString> texts;
    for (const AnsweredBox& box : m_boxes) {
        texts.push_back(box.text);
    }
    return texts;
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == m_last) {
        return;
    }
    // Noted before the answer, as the answer may run an event loop in which the timer fires again
    // for the same box.
    m_last = modal;
    if (m_answer) {
        m_answer(*modal);
    } else {
        pressOk(*modal);
    }
}

void ModalAnswerer::pressOk(QWidget& box) {
    AnsweredBox answered;
    answered.title = box.windowTitle();
    answered.objectName = box.objectName();
    if (auto* messageBox = qobject_cast<QMessageBox*>(&box)) {
        answered.text = messageBox->text();
        answered.critical = messageBox->icon() == QMessageBox::Critical;
        answered.hasIcon = messageBox->icon() != QMessageBox::NoIcon;
    } else if (auto* label = box.findChild<QLabel*>(QStringLiteral("MessageText"))) {
        answered.text = label->text();
        // A message box has no label besides its text, so no icon either.
        answered.hasIcon = box.findChildren<QLabel*>().size() > 1;
    }
    // Recorded before the click, so a box without an OK button is listed too.
    m_boxes.push_back(answered);
    clickOk(box);
}

bool clickOk(QWidget& box) {
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
        // The & marks the shortcut key, so "&OK" counts as "OK".
        if (button->text().remove(QLatin1Char('&')) == QLatin1String("OK")) {
            button->click();
            return true;
        }
    }
    return false;
}

}  // namespace tembrel::testing
