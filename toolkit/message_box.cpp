#include "toolkit/message_box.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/frame_placement.h"

namespace tembrel {

namespace {

QRect primaryScreenGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The box's size is final only when it is shown: its layout settles on the way there.
class CentreWhenShown : public QObject {
  public:
    explicit CentreWhenShown(QWidget& window) : m_window(window) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Show) {
            centreOnScreen(m_window);
        }
        return false;
    }

  private:
    QWidget& m_window;
};

// Runs a box modally unless an end has been asked for, and closes it when one is asked.
void execUnlessEnding(Application& application, QDialog& box) {
    if (application.terminated()) {
        return;
    }
    QObject::connect(&application, &Application::endRequested, &box, &QDialog::reject);
    CentreWhenShown centring(box);
    box.exec();
}

}  // namespace

void showMessage(Application& application, const QString& text) {
    if (application.terminated()) {
        return;
    }
    QDialog box;
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(application.title());

    auto* label = new QLabel(&box);
    label->setObjectName(QStringLiteral("MessageText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    // Wrap at blanks within half the screen; a single word wider than that widens the box.
    const int maxWidth = primaryScreenGeometry().width() / 2;
    const QRect needed =
        label->fontMetrics().boundingRect(QRect(0, 0, maxWidth, 1 << 20), Qt::TextWordWrap, text);
    label->setFixedWidth(std::max(needed.width(), 1));

    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&box);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label);
    layout->addLayout(buttons);

    // Escape rejects a QDialog, so "OK" is the escape button too.
    execUnlessEnding(application, box);
}

std::string errorBoxText(const std::string& text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        return text + '.';
    }
    return text;
}

void showErrorBox(Application& application, const std::string& text) {
    if (application.terminated()) {
        return;
    }
    QMessageBox box(QMessageBox::Critical, application.title(),
                    QString::fromUtf8(errorBoxText(text)), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    execUnlessEnding(application, box);
}

}  // namespace tembrel
