#include "toolkit/message_box.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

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

// The box's text, broken into lines at blanks and inside a word only where it is wider than a
// line (Qt's own wrapping also breaks after a slash, which cuts paths apart where they would
// fit). It keeps the whole text as its own, for whoever reads it.
class WrappedLabel : public QLabel {
  public:
    WrappedLabel(const QString& text, int maxWidth, QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setText(text);
        const QFontMetrics metrics = fontMetrics();
        m_lines = wrapLines(text, metrics, maxWidth);
        int widest = 1;
        for (const QString& line : m_lines) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        setFixedSize(
            std::min(widest, maxWidth),
            static_cast<int>(std::max<qsizetype>(m_lines.size(), 1)) * metrics.lineSpacing());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QFontMetrics metrics = fontMetrics();
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            painter.drawText(
                QPoint(0, static_cast<int>(i) * metrics.lineSpacing() + metrics.ascent()),
                m_lines[i]);
        }
    }

  private:
    QStringList m_lines;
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
    // Fixed size on Windows too, whose window system sizes a window by any border but the
    // thin one of a fixed-size dialog.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(application.title());

    auto* label = new WrappedLabel(text, primaryScreenGeometry().width() / 2, &box);
    label->setObjectName(QStringLiteral("MessageText"));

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

namespace {

// The end of the longest start of word that fits the width, at a character boundary; at
// least one character, so that every line takes something. A path may run to thousands of
// characters: the boundaries are searched by halves.
qsizetype fittingPrefix(const QString& word, const QFontMetrics& metrics, int width) {
    std::vector<qsizetype> ends;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
    for (qsizetype end = characters.toNextBoundary(); end != -1;
         end = characters.toNextBoundary()) {
        ends.push_back(end);
    }
    const auto firstTooWide = std::partition_point(
        ends.begin() + 1, ends.end(),
        [&](qsizetype end) { return metrics.horizontalAdvance(word.left(end)) <= width; });
    return *(firstTooWide - 1);
}

}  // namespace

QStringList wrapLines(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        bool lineStarted = false;
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            if (lineStarted && metrics.horizontalAdvance(line + QLatin1Char(' ') + word) <= width) {
                line += QLatin1Char(' ') + word;
                continue;
            }
            // The blank where the line breaks is not drawn.
            if (lineStarted) {
                lines.append(line);
            }
            // A word wider than a whole line is broken where the line is full.
            while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
                const qsizetype fitting = fittingPrefix(word, metrics, width);
                if (fitting >= word.size()) {
                    break;
                }
                lines.append(word.left(fitting));
                word.remove(0, fitting);
            }
            line = word;
            lineStarted = true;
        }
        lines.append(line);
    }
    return lines;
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
    // Fixed size on Windows too: the box's own flags leave this hint out.
    box.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    execUnlessEnding(application, box);
}

}  // namespace tembrel
