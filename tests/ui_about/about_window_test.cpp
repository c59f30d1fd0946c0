#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>

#include "toolkit/application.h"
#include "ui/about_window.h"

namespace {

class RecordingOpener : public tembrel::LinkOpener {
  public:
    void open(const QString& target) override { targets.push_back(target); }
    QStringList targets;
};

// The About window over a stand-in main window: a plain top-level window with one button, so
// that a click on it shows whether the main window still takes input.
class AboutWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mainWindow.setFixedSize(388, 386);
        mainWindow.move(200, 150);
        mainButton = new QPushButton(QStringLiteral("About..."), &mainWindow);
        mainButton->setGeometry(240, 336, 65, 25);
        QObject::connect(mainButton, &QPushButton::clicked, [this] { ++mainClicks; });
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        about = std::make_unique<tembrel::AboutWindow>(application, &mainWindow, &opener);
    }

    // Shows the About window modally and runs whileShown inside its modal loop; whileShown
    // closes it. A window still open after a while is closed by force, so that a fault fails
    // the test instead of hanging it.
    int showModalRunning(const std::function<void()>& whileShown) {
        bool ran = false;
        QTimer::singleShot(0, about.get(), [&] {
            ran = true;
            if (!QTest::qWaitForWindowExposed(about.get())) {
                ADD_FAILURE() << "the About window was not exposed";
            }
            whileShown();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, about.get(), [this] {
            ADD_FAILURE() << "the About window stayed open";
            about->done(-1);
        });
        watchdog.start(10000);
        const int result = about->showModal();
        EXPECT_TRUE(ran) << "showModal returned without running its modal loop";
        return result;
    }

    // Clicks through the window, so that the control on top at that point gets the click.
    // Panel coordinates are client coordinates: the panel lies at the top left.
    void clickAt(QPoint panelPos) {
        QTest::mouseClick(about->windowHandle(), Qt::LeftButton, Qt::NoModifier, panelPos);
    }

    void clickOk() { clickAt(QPoint(100, 207)); }

    tembrel::Application application;
    QWidget mainWindow;
    QPushButton* mainButton = nullptr;
    int mainClicks = 0;
    RecordingOpener opener;
    std::unique_ptr<tembrel::AboutWindow> about;
};

TEST_F(AboutWindowTest, IsHiddenUntilShownAndShowsModallyUntilOk) {
    EXPECT_FALSE(about->isVisible());
    bool visibleInside = false;
    showModalRunning([&] {
        visibleInside = about->isVisible();
        EXPECT_EQ(QApplication::activeModalWidget(), about.get());
        QTest::mouseClick(mainWindow.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          mainButton->geometry().center());
        EXPECT_EQ(mainClicks, 0) << "the main window took a click while About was shown";
        clickOk();
        EXPECT_FALSE(about->isVisible());
    });
    EXPECT_TRUE(visibleInside);
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Hidden, not destroyed: it can be shown again.
    showModalRunning([&] { clickOk(); });
    EXPECT_FALSE(about->isVisible());
}

// Each coordinate: main window's outer left + (its outer width - own outer width) / 2, cut
// towards zero like an integer division, and at least 0.
int centredCoordinate(int mainStart, int mainExtent, int ownExtent) {
    return std::max(0, mainStart + (mainExtent - ownExtent) / 2);
}

struct PlacementCase {
    const char* name;
    QRect mainClient;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

class AboutPlacementTest : public AboutWindowTest,
                           public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(AboutPlacementTest, FirstShowingIsCentredOverTheMainWindow) {
    mainWindow.setFixedSize(GetParam().mainClient.size());
    mainWindow.move(GetParam().mainClient.topLeft());
    QApplication::processEvents();
    const QRect mainFrame = mainWindow.frameGeometry();
    QRect ownFrame;
    showModalRunning([&] {
        ownFrame = about->frameGeometry();
        clickOk();
    });
    EXPECT_EQ(ownFrame.size(), about->size() + (mainFrame.size() - mainWindow.size()))
        << "the two windows should have the same frame";
    EXPECT_EQ(ownFrame.left(),
              centredCoordinate(mainFrame.left(), mainFrame.width(), ownFrame.width()));
    EXPECT_EQ(ownFrame.top(),
              centredCoordinate(mainFrame.top(), mainFrame.height(), ownFrame.height()));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, AboutPlacementTest,
    ::testing::Values(PlacementCase{"Ordinary", QRect(200, 150, 388, 386)},
                      // Odd differences: halves are cut, not rounded.
                      PlacementCase{"OddHalves", QRect(201, 151, 389, 387)},
                      // A main window smaller than About: negative halves are cut towards
                      // zero, which puts the window one pixel further right than flooring.
                      PlacementCase{"SmallMain", QRect(500, 400, 101, 81)},
                      // Near the top left corner the window would start left of and above
                      // the screen's origin.
                      PlacementCase{"ClampedToZero", QRect(10, 5, 120, 90)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AboutWindowTest, LaterShowingsStayWhereTheWindowWasLeft) {
    QPoint firstPlace;
    showModalRunning([&] {
        firstPlace = about->frameGeometry().topLeft();
        clickOk();
    });
    // The main window moves away: a second showing must not follow it.
    mainWindow.move(40, 30);
    QApplication::processEvents();
    QPoint secondPlace;
    const QPoint movedTo(37, 41);
    showModalRunning([&] {
        secondPlace = about->frameGeometry().topLeft();
        about->move(movedTo);
        QApplication::processEvents();
        clickOk();
    });
    EXPECT_EQ(secondPlace, firstPlace);
    QPoint thirdPlace;
    showModalRunning([&] {
        thirdPlace = about->frameGeometry().topLeft();
        clickOk();
    });
    EXPECT_EQ(thirdPlace, movedTo);
}

struct LinkCase {
    const char* name;
    tembrel::ClickLabel* (tembrel::AboutWindow::*label)() const;
    void (tembrel::AboutWindow::*handler)();
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class AboutLinkTest : public AboutWindowTest, public ::testing::WithParamInterface<LinkCase> {
  protected:
    // What the label's click must open: web pages as shown, the mail address without its
    // brackets behind "mailto:".
    static QString targetFor(const QString& shown) {
        if (shown.startsWith('[') && shown.endsWith(']')) {
            return QStringLiteral("mailto:") + shown.mid(1, shown.size() - 2);
        }
        return shown;
    }
};

TEST_P(AboutLinkTest, EachClickOpensTheTargetOnceAndTheWindowStaysOpen) {
    QLabel* label = (about.get()->*GetParam().label)();
    const QString expected = targetFor(label->text());
    EXPECT_TRUE(expected.contains(QStringLiteral("example.org"))) << expected.toStdString();
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    showModalRunning([&] {
        const QPoint centre = label->geometry().center();
        clickAt(centre);
        EXPECT_EQ(opener.targets, QStringList{expected});
        clickAt(centre);
        EXPECT_EQ(opener.targets, QStringList({expected, expected}));
        EXPECT_TRUE(about->isVisible());
        clickOk();
    });
    // The handler holds its own target; calling it directly opens the same.
    opener.targets.clear();
    (about.get()->*GetParam().handler)();
    EXPECT_EQ(opener.targets, QStringList{expected});
}

// A screen reader meets a link named by its text, whose one action, pressed, does what a click
// does: it opens the target and the window stays open.
TEST_P(AboutLinkTest, ScreenReadersMeetALinkWhosePressOpensTheTarget) {
    QLabel* label = (about.get()->*GetParam().label)();
    const QString expected = targetFor(label->text());
    QAccessibleInterface* const link = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), label->text());
    EXPECT_TRUE(link->state().linked);
    EXPECT_FALSE(link->state().focusable);
    QAccessibleActionInterface* const actions = link->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    showModalRunning([&] {
        actions->doAction(QAccessibleActionInterface::pressAction());
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(opener.targets, QStringList({expected, expected}));
        EXPECT_TRUE(about->isVisible());
        clickOk();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Links, AboutLinkTest,
    ::testing::Values(LinkCase{"Mail", &tembrel::AboutWindow::mailLink,
                               &tembrel::AboutWindow::onMailClicked},
                      LinkCase{"FirstPage", &tembrel::AboutWindow::firstPageLink,
                               &tembrel::AboutWindow::onFirstPageClicked},
                      LinkCase{"SecondPage", &tembrel::AboutWindow::secondPageLink,
                               &tembrel::AboutWindow::onSecondPageClicked}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AboutWindowTest, OtherLabelsOpenNothing) {
    showModalRunning([&] {
        for (QLabel* label : {about->titleLabel(), about->authorLabel(), about->hiddenDateLabel(),
                              about->dateLabel()}) {
            clickAt(label->geometry().center());
        }
        clickAt(about->logo()->geometry().center());
        EXPECT_TRUE(opener.targets.isEmpty());
        EXPECT_TRUE(about->isVisible());
        clickOk();
    });
}

TEST_F(AboutWindowTest, CornerOfOkUnderTheDateLabelDoesNothing) {
    bool closedByCorner = false;
    showModalRunning([&] {
        for (const QPoint at : {QPoint(262, 212), QPoint(327, 212), QPoint(262, 221),
                                QPoint(327, 221), QPoint(295, 216)}) {
            clickAt(at);
            if (!about->isVisible()) {
                closedByCorner = true;
                ADD_FAILURE() << "a click at " << at.x() << "," << at.y() << " closed it";
                return;
            }
        }
        // Just left of the date label the button is uncovered.
        clickAt(QPoint(261, 216));
        EXPECT_FALSE(about->isVisible());
    });
    EXPECT_FALSE(closedByCorner);
}

TEST_F(AboutWindowTest, EnterAndEscapeDoNothing) {
    showModalRunning([&] {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(about->windowHandle(), key);
            EXPECT_TRUE(about->isVisible()) << "key " << key;
        }
        EXPECT_EQ(QApplication::focusWidget(), nullptr) << "a control took the focus";
        clickOk();
    });
}

TEST_F(AboutWindowTest, CloseBoxActsLikeOk) {
    const int byOk = showModalRunning([&] { clickOk(); });
    const int byCloseBox = showModalRunning([&] {
        about->windowHandle()->close();
        EXPECT_FALSE(about->isVisible());
    });
    EXPECT_EQ(byCloseBox, byOk);
    EXPECT_FALSE(about->isVisible());
}

TEST_F(AboutWindowTest, ControlsHaveTheirNamesTextsAndPlaces) {
    struct Row {
        const char* name;
        QString text;
        QPoint at;
        int pixelSize;
        bool bold = false;
        bool underline = false;
    };
    const Row rows[] = {
        {.name = "Label1", .text = "Tembrel v1.3", .at = {8, 32}, .pixelSize = 16, .bold = true},
        {.name = "Label2", .text = "By  The Tembrel developers", .at = {104, 112}, .pixelSize = 13},
        {.name = "Label3",
         .text = "[tembrel@example.org]",
         .at = {87, 144},
         .pixelSize = 13,
         .underline = true},
        {.name = "Label4", .text = "Date: 22.03.2k4", .at = {248, 152}, .pixelSize = 11},
        {.name = "Label5",
         .text = about->firstPageLink()->text(),
         .at = {11, 168},
         .pixelSize = 13,
         .underline = true},
        {.name = "Label6",
         .text = about->secondPageLink()->text(),
         .at = {168, 168},
         .pixelSize = 13,
         .underline = true},
        {.name = "Label7", .text = "24.03.2k4", .at = {262, 212}, .pixelSize = 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* label = about->findChild<QLabel*>(QString::fromLatin1(row.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parentWidget(), about->panel());
        EXPECT_EQ(label->text(), row.text);
        EXPECT_EQ(label->pos(), row.at);
        EXPECT_EQ(label->size(), label->sizeHint()) << "labels are as large as their text";
        const QFontInfo font(label->font());
        EXPECT_EQ(font.pixelSize(), row.pixelSize);
        EXPECT_EQ(font.bold(), row.bold);
        EXPECT_EQ(font.underline(), row.underline);
    }
    // The two web pages fit side by side inside the panel.
    EXPECT_LT(about->firstPageLink()->geometry().right(),
              about->secondPageLink()->geometry().left());
    EXPECT_LE(about->secondPageLink()->geometry().right(), about->panel()->width() - 3);

    EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about->size(), QSize(338, 234));
    EXPECT_EQ(about->minimumSize(), about->maximumSize()) << "the window must not be resizable";
    EXPECT_TRUE(about->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(about->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(about->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(about->panel()->geometry(), QRect(0, 0, 337, 233));
    EXPECT_EQ(about->okButton()->geometry(), QRect(8, 192, 321, 30));
    EXPECT_EQ(about->okButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(about->okButton()->autoRaise());
    EXPECT_EQ(about->logo()->geometry(), QRect(64, 48, 233, 49));
    EXPECT_EQ(about->findChild<QToolButton*>(QStringLiteral("SpeedButton1")), about->okButton());
    EXPECT_EQ(about->findChild<QWidget*>(QStringLiteral("Panel1")), about->panel());
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("Image1")), about->logo());
}

// The panel, its bevel, the labels' grounds and the logo, sampled from a picture of the
// window as shown.
TEST_F(AboutWindowTest, PictureOfTheWindow) {
    QImage shot;
    showModalRunning([&] {
        shot = about->grab().toImage();
        clickOk();
    });
    ASSERT_EQ(shot.size(), QSize(338, 234));
    const auto colourAt = [&](int x, int y) { return shot.pixelColor(x, y).rgb(); };
    const QRgb black = qRgb(0, 0, 0);

    EXPECT_EQ(colourAt(20, 100), black);
    EXPECT_EQ(colourAt(320, 60), black);
    // Lowered bevel, two pixels: shadow at the top and left, highlight at the bottom and
    // right; the window's own black shows in the last column and row.
    const QRgb shadow = about->panel()->palette().color(QPalette::Dark).rgb();
    const QRgb highlight = about->panel()->palette().color(QPalette::Light).rgb();
    ASSERT_NE(shadow, highlight);
    for (int i : {0, 1}) {
        EXPECT_EQ(colourAt(i, 100), shadow);
        EXPECT_EQ(colourAt(100, i), shadow);
        EXPECT_EQ(colourAt(336 - i, 100), highlight);
        EXPECT_EQ(colourAt(100, 232 - i), highlight);
    }
    EXPECT_EQ(colourAt(2, 100), black);
    EXPECT_EQ(colourAt(337, 100), black);
    EXPECT_EQ(colourAt(100, 233), black);

    // "24.03.2k4" on silver over the corner of "OK": the label's top row is all silver.
    const QRect date = about->dateLabel()->geometry();
    for (int x = date.left(); x <= date.right(); ++x) {
        ASSERT_EQ(colourAt(x, date.top()), qRgb(192, 192, 192)) << "x " << x;
    }
    bool dateTextSeen = false;
    for (int y = date.top(); y <= date.bottom(); ++y) {
        for (int x = date.left(); x <= date.right(); ++x) {
            dateTextSeen |= colourAt(x, y) != qRgb(192, 192, 192);
        }
    }
    EXPECT_TRUE(dateTextSeen);

    // "Date: 22.03.2k4" cannot be seen.
    const QRect hidden = about->hiddenDateLabel()->geometry();
    for (int y = hidden.top(); y <= hidden.bottom(); ++y) {
        for (int x = hidden.left(); x <= hidden.right(); ++x) {
            ASSERT_EQ(colourAt(x, y), black) << x << "," << y;
        }
    }

    // The links' underlines are drawn in their pure blue.
    for (QLabel* link :
         {static_cast<QLabel*>(about->mailLink()), static_cast<QLabel*>(about->firstPageLink()),
          static_cast<QLabel*>(about->secondPageLink())}) {
        int blue = 0;
        const QRect r = link->geometry();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                blue += colourAt(x, y) == qRgb(0, 0, 255);
            }
        }
        EXPECT_GT(blue, r.width() / 2) << link->objectName().toStdString();
    }

    // The logo at its own size from the top left of the picture's area.
    const QImage logo(QStringLiteral(":/tembrel/logo.bmp"));
    ASSERT_EQ(logo.size(), QSize(210, 55));
    const QPoint origin(64, 48);
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(105, 20), QPoint(60, 40),
                           QPoint(209, 0), QPoint(209, 48), QPoint(0, 48), QPoint(150, 30)}) {
        EXPECT_EQ(colourAt(origin.x() + p.x(), origin.y() + p.y()), logo.pixelColor(p).rgb())
            << "logo point " << p.x() << "," << p.y();
    }
    // 23 columns right of the logo show the panel, and the logo's lowest 6 rows are cut.
    for (int y = 0; y < 49; ++y) {
        for (int x = 210; x < 233; ++x) {
            ASSERT_EQ(colourAt(origin.x() + x, origin.y() + y), black) << x << "," << y;
        }
    }
    bool cutRowsHaveContent = false;
    for (int y = 49; y < 55; ++y) {
        for (int x = 0; x < 210; ++x) {
            cutRowsHaveContent |= logo.pixelColor(x, y).rgb() != black;
            ASSERT_EQ(colourAt(origin.x() + x, origin.y() + y), black) << x << "," << y;
        }
    }
    EXPECT_TRUE(cutRowsHaveContent) << "the logo's cut rows would not show a fault";
}

}  // namespace
