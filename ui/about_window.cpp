#include "ui/about_window.h"

#include <qdrawutil.h>
#include <QColor>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "resources/pictures.h"
#include "toolkit/frame_placement.h"
#include "toolkit/guard.h"

TForm2* Form2 = nullptr;

namespace tembrel {

namespace {

const QColor kTextBlue(0, 128, 255);
const QColor kLinkBlue(0, 0, 255);
const QColor kSilver(192, 192, 192);

// The window's fonts are Verdana and MS Sans Serif; where they are missing (a Linux desktop)
// DejaVu Sans takes their place at the same pixel size.
QFont fontOf(const QString& family, int pixels, bool bold = false, bool underline = false) {
    QFont font;
    font.setFamilies({family, QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QFont verdana(int pixels, bool bold = false, bool underline = false) {
    return fontOf(QStringLiteral("Verdana"), pixels, bold, underline);
}

QFont msSansSerif(int pixels, bool underline = false) {
    return fontOf(QStringLiteral("MS Sans Serif"), pixels, false, underline);
}

void setColours(QWidget* widget, QPalette::ColorRole textRole, const QColor& text,
                const QColor& ground) {
    QPalette palette = widget->palette();
    palette.setColor(textRole, text);
    palette.setColor(QPalette::Window, ground);
    widget->setPalette(palette);
}

// Labels are opaque and as large as their text.
void setUpLabel(QLabel* label, const char* name, const QString& text, int left, int top,
                const QFont& font, const QColor& colour, const QColor& ground) {
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setColours(label, QPalette::WindowText, colour, ground);
    label->setAutoFillBackground(true);
    label->setFocusPolicy(Qt::NoFocus);
    label->move(left, top);
    label->adjustSize();
}

}  // namespace

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, 2);
}

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
    }
    event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        if (rect().contains(event->position().toPoint())) {
            emit clicked();
        }
    }
    event->accept();
}

}  // namespace tembrel

TForm2::TForm2(tembrel::Application& application, QWidget* mainWindow, LinkOpener* opener)
    : QDialog(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_application(application),
      m_mainWindow(mainWindow) {
    if (opener == nullptr) {
        m_ownOpener = std::make_unique<tembrel::DesktopLinkOpener>();
        opener = m_ownOpener.get();
    }
    m_opener = opener;
    createControls();
    wireHandlers();
}

TForm2::~TForm2() = default;

void TForm2::createControls() {
    using namespace tembrel;

    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(338, 234);
    setFont(msSansSerif(11));
    setColours(this, QPalette::WindowText, Qt::red, Qt::black);
    setAutoFillBackground(true);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFont(verdana(11));
    setColours(Panel1, QPalette::WindowText, Qt::red, Qt::black);
    Panel1->setFocusPolicy(Qt::NoFocus);
    Panel1->setGeometry(0, 0, 337, 233);

    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("OK"));
    SpeedButton1->setFont(msSansSerif(11));
    setColours(SpeedButton1, QPalette::ButtonText, kTextBlue, Qt::black);
    // Flat: the frame shows only while the pointer is over the button.
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(8, 192, 321, 30);

    Label1 = new QLabel(Panel1);
    setUpLabel(Label1, "Label1", QStringLiteral("Tembrel v1.3"), 8, 32, verdana(16, true),
               kTextBlue, Qt::black);

    Label2 = new QLabel(Panel1);
    setUpLabel(Label2, "Label2", QStringLiteral("By  The Tembrel developers"), 104, 112,
               verdana(13), kTextBlue, Qt::black);

    Label3 = new ClickLabel(Panel1);
    setUpLabel(Label3, "Label3", QStringLiteral("[tembrel@example.org]"), 87, 144,
               verdana(13, false, true), kLinkBlue, Qt::black);
    Label3->setCursor(Qt::PointingHandCursor);

    // Black on the black panel: present, but not to be seen.
    Label4 = new QLabel(Panel1);
    setUpLabel(Label4, "Label4", QStringLiteral("Date: 22.03.2k4"), 248, 152, msSansSerif(11),
               Qt::black, Qt::black);

    Label5 = new ClickLabel(Panel1);
    setUpLabel(Label5, "Label5", QStringLiteral("http://example.org"), 11, 168,
               msSansSerif(13, true), kLinkBlue, Qt::black);
    Label5->setCursor(Qt::PointingHandCursor);

    Label6 = new ClickLabel(Panel1);
    setUpLabel(Label6, "Label6", QStringLiteral("http://dev.example.org"), 168, 168,
               msSansSerif(13, true), kLinkBlue, Qt::black);
    Label6->setCursor(Qt::PointingHandCursor);

    // The logo at its own size from the top left, cut by the picture's area and never scaled;
    // where it does not reach, the panel shows through.
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(tembrel::aboutLogo());
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setScaledContents(false);
    Image1->setFocusPolicy(Qt::NoFocus);
    Image1->setGeometry(64, 48, 233, 49);

    // Created last, so it lies over the lower right corner of "OK" and takes the mouse there.
    Label7 = new QLabel(Panel1);
    setUpLabel(Label7, "Label7", QStringLiteral("24.03.2k4"), 262, 212, verdana(13), kTextBlue,
               kSilver);
}

void TForm2::wireHandlers() {
    using tembrel::ClickLabel;
    using tembrel::guarded;
    connect(SpeedButton1, &QToolButton::clicked, this,
            guarded(m_application, [this] { SpeedButton1Click(SpeedButton1); }));
    connect(Label3, &ClickLabel::clicked, this,
            guarded(m_application, [this] { Label3Click(Label3); }));
    connect(Label5, &ClickLabel::clicked, this,
            guarded(m_application, [this] { Label5Click(Label5); }));
    connect(Label6, &ClickLabel::clicked, this,
            guarded(m_application, [this] { Label6Click(Label6); }));
}

void TForm2::SpeedButton1Click(QObject*) {
    // Ends the modal showing; the window is hidden, not destroyed.
    close();
}

void TForm2::Label3Click(QObject*) {
    m_opener->open(QStringLiteral("mailto:tembrel@example.org"));
}

void TForm2::Label5Click(QObject*) {
    m_opener->open(QStringLiteral("http://example.org"));
}

void TForm2::Label6Click(QObject*) {
    m_opener->open(QStringLiteral("http://dev.example.org"));
}

int TForm2::showModal() {
    if (!m_shownBefore) {
        placeOverMainWindow();
        m_shownBefore = true;
    }
    // Qt shows a tool window on Windows without activating it, which would leave the keys and
    // Alt+F4 with the main window, which takes no input meanwhile: once shown, it is activated.
    QTimer::singleShot(0, this, [this] { activateWindow(); });
    return exec();
}

void TForm2::placeOverMainWindow() {
    // The window system gives our frame only once we are framed; create() makes the window
    // whose exposure tells it.
    create();
    tembrel::placeByFrame(*this, [main = m_mainWindow](QSize outer) {
        const QRect mainFrame = tembrel::outerFrame(*main);
        return QPoint(std::max(0, mainFrame.left() + (mainFrame.width() - outer.width()) / 2),
                      std::max(0, mainFrame.top() + (mainFrame.height() - outer.height()) / 2));
    });
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}
