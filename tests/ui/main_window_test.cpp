#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "tests/ui/main_window_fixture.h"
#include "toolkit/application.h"

namespace tembrel::testing {
namespace {

struct ControlRow {
    const char* name;
    const char* className;
    const char* text;
    QRect geometry;  // for labels only the position counts: they size to their text
    bool enabled;
};

const ControlRow kControls[] = {
    {"SpeedButton1", "QPushButton", "<Add File", {288, 72, 89, 25}, true},
    {"SpeedButton2", "QPushButton", "<Add Folder", {288, 104, 89, 25}, true},
    {"SpeedButton3", "QPushButton", "Remove>", {288, 136, 89, 25}, true},
    {"SpeedButton4", "QPushButton", "Browse", {288, 208, 89, 25}, true},
    {"Label1", "QLabel", "Input Files:", {8, 56, 0, 0}, true},
    {"Label2", "QLabel", "Output Folder:", {8, 192, 0, 0}, true},
    {"SpeedButton5", "QPushButton", "Convert", {8, 336, 225, 25}, true},
    {"SpeedButton6", "QPushButton", "About...", {240, 336, 65, 25}, true},
    {"SpeedButton7", "QPushButton", "Exit", {312, 336, 65, 25}, true},
    {"Label3", "QLabel", "Mp3 Qality:", {8, 240, 0, 0}, true},
    {"Label4", "QLabel", "Mp3 Bitrate:", {8, 288, 0, 0}, true},
    {"Label5", "QLabel", "Waiting...", {8, 368, 0, 0}, true},
    {"ListBox1", "QListWidget", "", {8, 72, 273, 89}, true},
    {"Edit1", "QLineEdit", "", {8, 208, 273, 21}, true},
    {"ComboBox1", "QComboBox", "", {8, 256, 369, 21}, false},
    {"ComboBox2", "QComboBox", "", {8, 304, 369, 21}, false},
    {"GroupBox1", "QGroupBox", "", {8, 8, 369, 33}, true},
    {"RadioButton1", "QRadioButton", "Mp3 -->> Wav", {8, 9, 105, 17}, true},
    {"RadioButton2", "QRadioButton", "Wav -->> Mp3", {130, 9, 113, 17}, true},
    {"RadioButton3", "QRadioButton", "Mp3 -->> Mp3", {256, 9, 105, 17}, true},
    {"CheckBox1", "QCheckBox", "Delete source files after converting", {8, 168, 273, 17}, true},
};

QString textOf(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText();
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return group->title();
    }
    return QString();
}

TEST_F(MainWindowTest, EveryControlStartsAsTheLayoutGivesIt) {
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        auto* widget = window->findChild<QWidget*>(QLatin1String(row.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        EXPECT_EQ(textOf(widget), QString::fromUtf8(row.text));
        EXPECT_EQ(widget->isEnabled(), row.enabled);
        EXPECT_TRUE(widget->isVisible());
        if (qobject_cast<QLabel*>(widget) != nullptr) {
            EXPECT_EQ(widget->pos(), row.geometry.topLeft());
            EXPECT_EQ(widget->size(), widget->sizeHint());  // sized to its text
            EXPECT_EQ(widget->height(), QFontMetrics(widget->font()).height());
        } else {
            EXPECT_EQ(widget->geometry(), row.geometry);
        }
        EXPECT_EQ(widget->font().pixelSize(), 11);
        if (qobject_cast<QPushButton*>(widget) != nullptr) {
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
        }
    }
    for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3"}) {
        EXPECT_EQ(window->findChild<QWidget*>(QLatin1String(name))->parentWidget(),
                  window->modeFrame());
    }
    EXPECT_TRUE(window->mp3ToWavButton()->isChecked());
    EXPECT_FALSE(window->wavToMp3Button()->isChecked());
    EXPECT_FALSE(window->mp3ToMp3Button()->isChecked());
    EXPECT_FALSE(window->deleteSourcesBox()->isChecked());
    EXPECT_EQ(window->inputList()->count(), 0);
    EXPECT_EQ(window->inputList()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(window->inputList()->isSortingEnabled());
    EXPECT_EQ(window->inputList()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(window->inputList()->textElideMode(), Qt::ElideNone);
    EXPECT_GT(window->outputFolderEdit()->maxLength(), 32767);
    EXPECT_EQ(window->statusLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(window->statusLabel()->wordWrap());
}

TEST_F(MainWindowTest, FrameIsAFixedWindowWithACloseBoxOnly) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tembrel v1.3 Reloaded"));
    EXPECT_EQ(window->objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(window->size(), QSize(388, 386));
    EXPECT_EQ(window->minimumSize(), QSize(388, 386));
    EXPECT_EQ(window->maximumSize(), QSize(388, 386));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(167, 221, 233));
}

TEST_F(MainWindowTest, SettingListsHoldTheTablesWithNothingChosen) {
    const std::pair<QComboBox*, int> lists[] = {{window->qualityList(), 4},
                                                {window->bitrateList(), 14}};
    for (const auto& [list, rows] : lists) {
        EXPECT_FALSE(list->isEditable());
        EXPECT_EQ(list->currentIndex(), -1);
        EXPECT_EQ(list->currentText(), QString());
        EXPECT_EQ(list->maxVisibleItems(), rows);
        EXPECT_EQ(list->count(), rows);
    }
    // Written out here, not taken from the tables that fill the lists.
    const QStringList qualities{"Very high quality, but very slow",
                                "High quality, slow (recommended)", "Normal quality, normal speed",
                                "Bad quality, but very fast"};
    const QStringList bitrates{"32  Kbit/s", "40  Kbit/s", "48  Kbit/s",
                               "56  Kbit/s", "64  Kbit/s", "80  Kbit/s",
                               "96  Kbit/s", "112 Kbit/s", "128 Kbit/s (recommended)",
                               "160 Kbit/s", "192 Kbit/s", "224 Kbit/s",
                               "256 Kbit/s", "320 Kbit/s"};
    const std::pair<QComboBox*, QStringList> expected[] = {{window->qualityList(), qualities},
                                                           {window->bitrateList(), bitrates}};
    for (const auto& [list, texts] : expected) {
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) {
            shown << list->itemText(i);
        }
        EXPECT_EQ(shown, texts) << list->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, OpenDialogHasItsOptions) {
    const OpenDialogOptions& options = window->openDialog()->options();
    EXPECT_TRUE(options.fileMustExist);
    EXPECT_TRUE(options.enableSizing);
    EXPECT_EQ(window->openDialog()->fileName(), QString());
}

QStringList tabCycle(int presses) {
    QStringList names;
    for (int i = 0; i < presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        names << (focus != nullptr ? focus->objectName() : QStringLiteral("(none)"));
        if (focus != nullptr) {
            QTest::keyClick(focus, Qt::Key_Tab);
        }
    }
    return names;
}

TEST_F(MainWindowTest, TabOrderSkipsDisabledListsAndUncheckedModeButtons) {
    EXPECT_EQ(QApplication::focusWidget(), window->inputList());
    EXPECT_EQ(tabCycle(5),
              (QStringList{"ListBox1", "Edit1", "RadioButton1", "CheckBox1", "ListBox1"}));
    click(window->mp3ToMp3Button());
    window->inputList()->setFocus();
    EXPECT_EQ(tabCycle(7), (QStringList{"ListBox1", "Edit1", "ComboBox1", "ComboBox2",
                                        "RadioButton3", "CheckBox1", "ListBox1"}));
}

TEST_F(MainWindowTest, EnterAndEscapeTriggerNothing) {
    for (QWidget* target :
         std::initializer_list<QWidget*>{window->inputList(), window->outputFolderEdit(),
                                         window->mp3ToWavButton(), window->deleteSourcesBox()}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    EXPECT_EQ(folders.calls, 0);
    EXPECT_TRUE(files.lastFiles.empty());
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Waiting..."));
    EXPECT_FALSE(window->deleteSourcesBox()->isChecked());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(application.terminated());
}

TEST_F(MainWindowTest, ModeButtonsEmptyTheListAndSwitchTheSettingListsKeepingChoices) {
    struct Step {
        QRadioButton* button;
        bool listsEnabled;
    };
    click(window->wavToMp3Button());
    window->qualityList()->setCurrentIndex(1);
    window->bitrateList()->setCurrentIndex(8);
    const Step steps[] = {{window->mp3ToWavButton(), false}, {window->mp3ToMp3Button(), true},
                          {window->wavToMp3Button(), true},  {window->mp3ToMp3Button(), true},
                          {window->mp3ToWavButton(), false}, {window->wavToMp3Button(), true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button->objectName().toStdString());
        fill({"/a.mp3", "/b.mp3"}, 1);
        window->outputFolderEdit()->setText(QStringLiteral("/out"));
        click(step.button);
        EXPECT_TRUE(step.button->isChecked());
        EXPECT_TRUE(entries().isEmpty());
        EXPECT_EQ(selected(), -1);
        EXPECT_EQ(window->qualityList()->isEnabled(), step.listsEnabled);
        EXPECT_EQ(window->bitrateList()->isEnabled(), step.listsEnabled);
        EXPECT_EQ(window->qualityList()->currentText(),
                  QStringLiteral("High quality, slow (recommended)"));
        EXPECT_EQ(window->bitrateList()->currentText(), QStringLiteral("128 Kbit/s (recommended)"));
        EXPECT_EQ(window->outputFolderEdit()->text(), QStringLiteral("/out"));
        EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Waiting..."));
        // The checked button is the group's only tab stop.
        for (QRadioButton* mode :
             {window->mp3ToWavButton(), window->wavToMp3Button(), window->mp3ToMp3Button()}) {
            EXPECT_EQ(bool(mode->focusPolicy() & Qt::TabFocus), mode == step.button);
        }
    }
}

TEST_F(MainWindowTest, ClickingTheCheckedModeButtonKeepsTheList) {
    fill({"/a.mp3"}, 0);
    click(window->mp3ToWavButton());
    EXPECT_EQ(entries(), QStringList{"/a.mp3"});
    EXPECT_EQ(selected(), 0);
    EXPECT_FALSE(window->qualityList()->isEnabled());
}

// The darkest grey level in a rectangle of an image.
int darkest(const QImage& image, const QRect& area) {
    int level = 255;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            level = std::min(level, qGray(image.pixel(x, y)));
        }
    }
    return level;
}

// The setting lists are flat fields of the lists' colour, enabled or not; disabled, their text
// is greyed.
TEST_F(MainWindowTest, SettingListsAreFlatFieldsWithGreyedTextWhenDisabled) {
    QComboBox* list = window->bitrateList();
    list->setCurrentIndex(0);
    const auto picture = [&](bool enabled) {
        list->setEnabled(enabled);
        return list->grab().toImage();
    };
    const QImage enabled = picture(true);
    const QImage disabled = picture(false);
    ASSERT_EQ(enabled.size(), list->size());
    // A column of the field between the short text and the arrow, inside the frame.
    const int x = list->width() / 2;
    for (const QImage* image : {&enabled, &disabled}) {
        for (int y = 3; y < list->height() - 3; ++y) {
            EXPECT_EQ(QColor(image->pixel(x, y)).name().toStdString(), "#7ea3f5") << "row " << y;
        }
    }
    const QRect text(3, 3, 40, list->height() - 6);
    EXPECT_LT(darkest(enabled, text), 60);
    EXPECT_GT(darkest(disabled, text), 80);
    EXPECT_LT(darkest(disabled, text), 160);
}

// The group box's frame is drawn round its whole rectangle, (8, 8) 369 x 33, and inside it
// the window's colour shows, behind the mode buttons too.
TEST_F(MainWindowTest, GroupBoxFramesItsWholeRectangleOverTheWindowsColour) {
    const QImage image = window->grab().toImage();
    const auto colourAt = [&](int x, int y) {
        return QColor(image.pixel(x, y)).name().toStdString();
    };
    const std::string windowColour = QColor(167, 221, 233).name().toStdString();
    for (const QPoint& frame : {QPoint(200, 8), QPoint(200, 40), QPoint(8, 24), QPoint(376, 24)}) {
        EXPECT_NE(colourAt(frame.x(), frame.y()), windowColour)
            << "frame at " << frame.x() << "," << frame.y();
    }
    for (const QPoint& outside :
         {QPoint(200, 7), QPoint(200, 41), QPoint(7, 24), QPoint(377, 24)}) {
        EXPECT_EQ(colourAt(outside.x(), outside.y()), windowColour)
            << "outside at " << outside.x() << "," << outside.y();
    }
    // Above and below the buttons, and beside the second button's text.
    for (const int y : {13, 37}) {
        for (int x = 11; x <= 373; ++x) {
            ASSERT_EQ(colourAt(x, y), windowColour) << "inside at " << x << "," << y;
        }
    }
    const QRect second =
        window->wavToMp3Button()->geometry().translated(window->modeFrame()->pos());
    EXPECT_EQ(colourAt(second.right() - 1, second.center().y()), windowColour);
}

// Focused and empty, the input list shows a focus rectangle where its first row would be.
TEST_F(MainWindowTest, EmptyInputListShowsAFocusRectangleWhileFocused) {
    QWidget* rows = window->inputList()->viewport();
    const auto marked = [&] {
        const QImage image = rows->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += QColor(image.pixel(x, y)) != QColor(126, 163, 245);
            }
        }
        return count;
    };
    ASSERT_TRUE(window->inputList()->hasFocus());
    EXPECT_GT(marked(), rows->width() / 2);
    window->outputFolderEdit()->setFocus();
    EXPECT_EQ(marked(), 0);
}

TEST_F(MainWindowTest, ScreenshotShowsTheWindowsColours) {
    fill({"/music/a.mp3"}, -1);
    const QImage image = window->grab().toImage();
    ASSERT_EQ(image.size(), QSize(388, 386));
    EXPECT_EQ(QColor(image.pixel(384, 60)), QColor(167, 221, 233));   // right of the buttons
    EXPECT_EQ(QColor(image.pixel(200, 180)), QColor(167, 221, 233));  // right of the check box
    EXPECT_EQ(QColor(image.pixel(250, 150)), QColor(126, 163, 245));  // inside the list
    EXPECT_EQ(QColor(image.pixel(250, 220)), QColor(126, 163, 245));  // inside Edit1
    const QRect status = window->statusLabel()->geometry();
    int red = 0;
    for (int x = status.left(); x <= status.right(); ++x) {
        for (int y = status.top(); y <= status.bottom(); ++y) {
            const QColor colour(image.pixel(x, y));
            red += colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
        }
    }
    EXPECT_GT(red, 20);
}

}  // namespace
}  // namespace tembrel::testing
