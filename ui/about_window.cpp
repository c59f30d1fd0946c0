#include "ui/about_window.h"

#include <qdrawutil.h>
#include <QAccessible>
#include <QAccessibleWidget>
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

// A link label as a screen reader sees it: a link named by its text, whose press is a click.
class LinkAccessible : public QAccessibleWidget {
  public:
    explicit LinkAccessible(ClickLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return link()->text();
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            link()->click();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    ClickLabel* link() const { return static_cast<ClickLabel*>(widget()); }
};

QAccessibleInterface* linkAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(ClickLabel::staticMetaObject.className())) {
        return new LinkAccessible(static_cast<ClickLabel*>(object));
    }
    return nullptr;
}

}  // namespace

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, 2);
}

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&linkAccessible);
        return true;
    }();
    static_cast<void>(installed);
}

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

AboutWindow::AboutWindow(Application& application, QWidget* mainWindow, LinkOpener* opener)
    : QDialog(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_application(application),
      m_mainWindow(mainWindow) {
    if (opener == nullptr) {
        m_ownOpener = std::make_unique<DesktopLinkOpener>();
        opener = m_ownOpener.get();
    }
    m_opener = opener;
    createControls();
    wireHandlers();
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::createControls() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(338, 234);
    setFont(msSansSerif(11));
    setColours(this, QPalette::WindowText, Qt::red, Qt::black);
    setAutoFillBackground(true);

    m_panel = new BevelPanel(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setFont(verdana(11));
    setColours(m_panel, QPalette::WindowText, Qt::red, Qt::black);
    m_panel->setFocusPolicy(Qt::NoFocus);
    m_panel->setGeometry(0, 0, 337, 233);

    m_okButton = new QToolButton(m_panel);
    m_okButton->setObjectName(QStringLiteral("SpeedButton1"));
    m_okButton->setText(QStringLiteral("OK"));
    m_okButton->setFont(msSansSerif(11));
    setColours(m_okButton, QPalette::ButtonText, kTextBlue, Qt::black);
    // Flat: the frame shows only while the pointer is over the button.
    m_okButton->setAutoRaise(true);
    m_okButton->setFocusPolicy(Qt::NoFocus);
    m_okButton->setGeometry(8, 192, 321, 30);

    m_titleLabel = new QLabel(m_panel);
    setUpLabel(m_titleLabel, "Label1", QStringLiteral("Tembrel v1.3"), 8, 32, verdana(16, true),
               kTextBlue, Qt::black);

    m_authorLabel = new QLabel(m_panel);
    setUpLabel(m_authorLabel, "Label2", QStringLiteral("By  The Tembrel developers"), 104, 112,
               verdana(13), kTextBlue, Qt::black);

    m_mailLink = new ClickLabel(m_panel);
    setUpLabel(m_mailLink, "Label3", QStringLiteral("[tembrel@example.org]"), 87, 144,
               verdana(13, false, true), kLinkBlue, Qt::black);
    m_mailLink->setCursor(Qt::PointingHandCursor);

    // Black on the black panel: present, but not to be seen.
    m_hiddenDateLabel = new QLabel(m_panel);
    setUpLabel(m_hiddenDateLabel, "Label4", QStringLiteral("Date: 22.03.2k4"), 248, 152,
               msSansSerif(11), Qt::black, Qt::black);

    m_firstPageLink = new ClickLabel(m_panel);
    setUpLabel(m_firstPageLink, "Label5", QStringLiteral("http://example.org"), 11, 168,
               msSansSerif(13, true), kLinkBlue, Qt::black);
    m_firstPageLink->setCursor(Qt::PointingHandCursor);

    m_secondPageLink = new ClickLabel(m_panel);
    setUpLabel(m_secondPageLink, "Label6", QStringLiteral("http://dev.example.org"), 168, 168,
               msSansSerif(13, true), kLinkBlue, Qt::black);
    m_secondPageLink->setCursor(Qt::PointingHandCursor);

    // The logo at its own size from the top left, cut by the picture's area and never scaled;
    // where it does not reach, the panel shows through.
    m_logo = new QLabel(m_panel);
    m_logo->setObjectName(QStringLiteral("Image1"));
    m_logo->setPixmap(aboutLogo());
    m_logo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_logo->setScaledContents(false);
    m_logo->setFocusPolicy(Qt::NoFocus);
    m_logo->setGeometry(64, 48, 233, 49);

    // Created last, so it lies over the lower right corner of "OK" and takes the mouse there.
    m_dateLabel = new QLabel(m_panel);
    setUpLabel(m_dateLabel, "Label7", QStringLiteral("24.03.2k4"), 262, 212, verdana(13), kTextBlue,
               kSilver);
}

void AboutWindow::wireHandlers() {
    connect(m_okButton, &QToolButton::clicked, this,
            guarded(m_application, [this] { onOkClicked(); }));
    connect(m_mailLink, &ClickLabel::clicked, this,
            guarded(m_application, [this] { onMailClicked(); }));
    connect(m_firstPageLink, &ClickLabel::clicked, this,
            guarded(m_application, [this] { onFirstPageClicked(); }));
    connect(m_secondPageLink, &ClickLabel::clicked, this,
            guarded(m_application, [this] { onSecondPageClicked(); }));
}

void AboutWindow::onOkClicked() {
    // Ends the modal showing; the window is hidden, not destroyed.
    close();
}

void AboutWindow::onMailClicked() {
    m_opener->open(QStringLiteral("mailto:tembrel@example.org"));
}

void AboutWindow::onFirstPageClicked() {
    m_opener->open(QStringLiteral("http://example.org"));
}

void AboutWindow::onSecondPageClicked() {
    m_opener->open(QStringLiteral("http://dev.example.org"));
}

int AboutWindow::showModal() {
    if (!m_shownBefore) {
        placeOverMainWindow();
        m_shownBefore = true;
    }
    // Qt shows a tool window on Windows without activating it, which would leave the keys and
    // Alt+F4 with the main window, which takes no input meanwhile: once shown, it is activated.
    QTimer::singleShot(0, this, [this] { activateWindow(); });
    return exec();
}

void AboutWindow::placeOverMainWindow() {
    // The window system gives our frame only once we are framed; create() makes the window
    // whose exposure tells it.
    create();
    placeByFrame(*this, [main = m_mainWindow](QSize outer) {
        const QRect mainFrame = outerFrame(*main);
        return QPoint(std::max(0, mainFrame.left() + (mainFrame.width() - outer.width()) / 2),
                      std::max(0, mainFrame.top() + (mainFrame.height() - outer.height()) / 2));
    });
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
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

}  // namespace tembrel
