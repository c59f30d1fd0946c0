// The windows as the Windows build draws them: with the windows platform and the style the
// program ships, not the offscreen platform of the other window tests. Colours are read from
// pictures Qt paints itself (QWidget::grab), so no system layout or font matters.
#include <gtest/gtest.h>
#include <windows.h>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <vector>

#include "tests/toolkit/modal_answerer.h"
#include "toolkit/application.h"
#include "toolkit/message_box.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "wiring/conversion_actions.h"

namespace tembrel::testing {
namespace {

const QColor kWindow(167, 221, 233);
const QColor kField(126, 163, 245);

std::string colourAt(const QImage& image, QPoint point) {
    return QColor(image.pixel(point)).name().toStdString();
}

LONG_PTR styleOf(const QWidget& window) {
    return GetWindowLongPtrW(reinterpret_cast<HWND>(window.winId()), GWL_STYLE);
}

class WindowsStyleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>(application, actions);
        about = std::make_unique<AboutWindow>(application, window.get());
        window->setAboutWindow(*about);
        // Shown, so that the windows have their native windows and styles; no display is
        // needed, as the pictures are painted by Qt.
        window->show();
    }

    Application application;
    ConversionActions actions{application};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AboutWindow> about;
};

TEST_F(WindowsStyleTest, ProgramDrawsWithTheShippedStyle) {
    EXPECT_EQ(QGuiApplication::platformName().toStdString(), "windows");
    EXPECT_EQ(QApplication::style()->name().toStdString(), "windowsvista");
}

// Fixed points of the main window's picture against the tables: the window, the fields and
// the setting lists enabled and disabled, inside the group box, and the status line's red.
TEST_F(WindowsStyleTest, MainWindowShowsTheTablesColours) {
    window->inputList()->addItem(QStringLiteral("C:\\music\\a.mp3"));
    for (const bool enabled : {false, true}) {
        window->qualityList()->setEnabled(enabled);
        window->bitrateList()->setEnabled(enabled);
        window->bitrateList()->setCurrentIndex(enabled ? 0 : -1);
        const QImage image = window->grab().toImage();
        ASSERT_EQ(image.size(), QSize(388, 386));
        struct Point {
            QPoint at;
            QColor colour;
            const char* where;
        };
        const Point points[] = {
            {{384, 60}, kWindow, "right of the buttons"},
            {{200, 180}, kWindow, "right of the check box"},
            {{120, 13}, kWindow, "inside the group box, above the buttons"},
            {{370, 24}, kWindow, "inside the group box, right of the last button"},
            {{250, 150}, kField, "inside the input list"},
            {{250, 220}, kField, "inside the output folder field"},
            {{12, 266}, kField, "the quality list's left end"},
            {{200, 260}, kField, "the quality list's middle"},
            {{200, 270}, kField, "the quality list's middle, lower"},
            {{300, 314}, kField, "the bitrate list's middle"},
        };
        for (const Point& point : points) {
            EXPECT_EQ(colourAt(image, point.at), point.colour.name().toStdString())
                << point.where << (enabled ? ", lists enabled" : ", lists disabled");
        }
    }
    const QImage image = window->grab().toImage();
    const QRect status = window->statusLabel()->geometry();
    int red = 0;
    for (int x = status.left(); x <= status.right(); ++x) {
        for (int y = status.top(); y <= status.bottom(); ++y) {
            red += QColor(image.pixel(x, y)) == QColor(255, 0, 0);
        }
    }
    EXPECT_GT(red, 20);
}

// The About window: black panel, its bevel, the silver ground of the date label, and the
// flat "OK" that shows only the panel while the pointer is elsewhere.
TEST_F(WindowsStyleTest, AboutWindowShowsTheTablesColours) {
    about->show();
    const QImage image = about->grab().toImage();
    ASSERT_EQ(image.size(), QSize(338, 234));
    const std::string black = QColor(Qt::black).name().toStdString();
    for (const QPoint point :
         {QPoint(20, 100), QPoint(320, 60), QPoint(40, 200), QPoint(200, 210)}) {
        EXPECT_EQ(colourAt(image, point), black) << point.x() << "," << point.y();
    }
    const QRect date = about->dateLabel()->geometry();
    EXPECT_EQ(colourAt(image, date.topLeft()), "#c0c0c0");
    int blue = 0;
    const QRect name = about->titleLabel()->geometry();
    for (int x = name.left(); x <= name.right(); ++x) {
        for (int y = name.top(); y <= name.bottom(); ++y) {
            blue += QColor(image.pixel(x, y)) == QColor(0, 128, 255);
        }
    }
    EXPECT_GT(blue, 20);
    about->hide();
}

// Fixed-size windows with a close box only: without a sizing border the window system gives
// them no way to be resized or maximised.
TEST_F(WindowsStyleTest, WindowsHaveOnlyACloseBoxAndAFixedSize) {
    about->show();
    std::vector<LONG_PTR> boxStyles;
    ModalAnswerer answerer([&](QWidget& box) {
        boxStyles.push_back(styleOf(box));
        clickOk(box);
    });
    showMessage(application, QStringLiteral("a message"));
    showErrorBox(application, "an error");
    ASSERT_EQ(boxStyles.size(), 2U);
    const std::pair<const char*, LONG_PTR> windows[] = {
        {"main window", styleOf(*window)},
        {"About window", styleOf(*about)},
        {"message box", boxStyles[0]},
        {"error box", boxStyles[1]},
    };
    for (const auto& [name, style] : windows) {
        EXPECT_NE(style & WS_SYSMENU, 0) << name;
        EXPECT_EQ(style & WS_THICKFRAME, 0) << name;
        EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX), 0) << name;
    }
    about->hide();
}

}  // namespace
}  // namespace tembrel::testing
