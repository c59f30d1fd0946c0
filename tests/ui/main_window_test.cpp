/*
 * Checks the main window as a user, a script or a screen reader meets it: its controls and their
 * texts, its colours, the way of the keyboard focus, and what the mode buttons do to the list and
 * the settings. The fixture gives each window test a new window, shown and active, so a test
 * starts from the defaults: first mode checked, empty list, status Waiting... Controls are reached
 * through the window's accessors or by the object names in kControls. The drawing tests grab a
 * widget into an image and compare pixels in that widget's own coordinates, which works because
 * the window's size is fixed.
 */
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "conversion/settings.h"
#include "tests/ui/main_window_fixture.h"
#include "toolkit/application.h"

namespace tembrel::testing {
namespace {

// The controls that tests and scripts find by their object names, with their kinds and the
// texts the user reads on them.
struct NamedControl {
    const char* name;
    // Compared with the exact class name Qt's meta-object reports, namespace included, so a
    // subclass with a meta-object of its own does not match its base's name.
    const char* className;
    // Read as UTF-8 and compared with what textOf returns; empty where the control shows no text
    // at the start.
    const char* text;
};

// The texts are matched to the letter, so a caption changed in the window has to be changed here
// as well.
const NamedControl kControls[] = {
    {"SpeedButton1", "QPushButton", "<Add File"},
    {"SpeedButton2", "QPushButton", "<Add Folder"},
    {"SpeedButton3", "QPushButton", "Remove>"},
    {"SpeedButton4", "QPushButton", "Browse"},
    {"Label1", "QLabel", "Input Files:"},
    {"Label2", "QLabel", "Output Folder:"},
    {"SpeedButton5", "QPushButton", "Convert"},
    {"SpeedButton6", "QPushButton", "About..."},
    {"SpeedButton7", "QPushButton", "Exit"},
    {"Label3", "QLabel", "Mp3 Qality:"},
    {"Label4", "QLabel", "Mp3 Bitrate:"},
    {"Label5", "tembrel::StatusLine", "Waiting..."},
    {"ListBox1", "QListWidget", ""},
    {"Edit1", "QLineEdit", ""},
    {"ComboBox1", "QComboBox", ""},
    {"ComboBox2", "QComboBox", ""},
    {"GroupBox1", "QGroupBox", ""},
    {"RadioButton1", "QRadioButton", "Mp3 -->> Wav"},
    {"RadioButton2", "QRadioButton", "Wav -->> Mp3"},
    {"RadioButton3", "QRadioButton", "Mp3 -->> Mp3"},
    {"CheckBox1", "QCheckBox", "Delete source files after converting"},
};

// Finds the text by the widget's kind. QAbstractButton covers push buttons, radio buttons and
// check boxes in one step, and a combo box with nothing chosen gives an empty text.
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
    // The input list ends here; a null string compares equal to the empty text of its row.
    return QString();
}

// The search goes through nested children too, so it also finds the mode buttons inside the group
// box. It gives null for an unknown name; the first loop of the next test asserts that each row of
// the table is found, and the later calls there rely on that.
QWidget* control(const MainWindow& window, const char* name) {
    return window.findChild<QWidget*>(QLatin1String(name));
}

// Where each control sits is pinned by the README's pictures; what is checked here is what a
// user would see go wrong: a control missing or outside the window, two controls on top of
// each other, a label's text cut off, a caption away from the field it names. Nothing depends
// on the fonts the machine has beyond labels that size to their text.
TEST_F(MainWindowTest, EveryControlIsThereWholeAndApartFromTheOthers) {
    std::vector<QWidget*> onWindow;
    for (const NamedControl& row : kControls) {
        SCOPED_TRACE(row.name);
        QWidget* widget = control(*window, row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        EXPECT_EQ(textOf(widget), QString::fromUtf8(row.text));
        EXPECT_TRUE(widget->isVisible());
        // A widget's geometry is in its parent's coordinates, so it is held against the parent's
        // rectangle, which for the mode buttons is the group box and not the window.
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()));
        // Qt reports -1 here for a font sized in points, so this also holds the font to a size in
        // pixels.
        EXPECT_EQ(widget->font().pixelSize(), 11);
        if (qobject_cast<QLabel*>(widget) != nullptr) {
            EXPECT_EQ(widget->size(), widget->sizeHint());  // sized to its text, never cut
        }
        if (qobject_cast<QPushButton*>(widget) != nullptr) {
            // Without a focus policy a push button takes the focus neither by a click nor by Tab,
            // so it stays where the user was working.
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
        }
        // Only direct children are compared with each other: the mode buttons lie inside the group
        // box on purpose, and their geometry is in its coordinates.
        if (widget->parentWidget() == window.get()) {
            onWindow.push_back(widget);
        }
    }
    for (std::size_t a = 0; a < onWindow.size(); ++a) {
        // Starting at a + 1 takes each pair once and no control with itself. Rectangles that
        // merely touch do not intersect.
        for (std::size_t b = a + 1; b < onWindow.size(); ++b) {
            EXPECT_FALSE(onWindow[a]->geometry().intersects(onWindow[b]->geometry()))
                << onWindow[a]->objectName().toStdString() << " and "
                << onWindow[b]->objectName().toStdString();
        }
    }
    // Each caption stands just above the left edge of the field it names.
    const std::pair<const char*, const char*> captions[] = {{"Label1", "ListBox1"},
                                                            {"Label2", "Edit1"},
                                                            {"Label3", "ComboBox1"},
                                                            {"Label4", "ComboBox2"}};
    for (const auto& [caption, field] : captions) {
        const QRect label = control(*window, caption)->geometry();
        const QRect below = control(*window, field)->geometry();
        EXPECT_EQ(label.left(), below.left()) << caption;
        EXPECT_LT(label.bottom(), below.top()) << caption;
        // The field starts less than one label height below the label. For a label at 100 that is
        // 13 high, the check before allows 113 and up, and this one allows up to 125, since 126 -
        // 100 is no longer less than 26.
        EXPECT_LT(below.top() - label.top(), 2 * label.height()) << caption;
    }
    for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3"}) {
        // Qt makes radio buttons exclusive among those with the same parent, so a shared frame is
        // what lets only one mode be checked.
        EXPECT_EQ(control(*window, name)->parentWidget(), window->modeFrame());
    }
    EXPECT_TRUE(window->mp3ToWavButton()->isChecked());
    EXPECT_FALSE(window->wavToMp3Button()->isChecked());
    EXPECT_FALSE(window->mp3ToMp3Button()->isChecked());
    EXPECT_FALSE(window->qualityList()->isEnabled());
    EXPECT_FALSE(window->bitrateList()->isEnabled());
    EXPECT_FALSE(window->deleteSourcesBox()->isChecked());
    EXPECT_EQ(window->inputList()->count(), 0);
    EXPECT_EQ(window->inputList()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(window->inputList()->isSortingEnabled());
    EXPECT_EQ(window->inputList()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(window->inputList()->textElideMode(), Qt::ElideNone);
    // 32767 is the limit a QLineEdit has by default, so the window must have raised it.
    EXPECT_GT(window->outputFolderEdit()->maxLength(), 32767);
    EXPECT_EQ(window->statusLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(window->statusLabel()->wordWrap());
}

TEST_F(MainWindowTest, FrameIsAFixedWindowWithACloseBoxOnly) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tembrel v1.3 Reloaded"));
    EXPECT_EQ(window->objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(window->size(), QSize(388, 386));
    EXPECT_EQ(window->minimumSize(), QSize(388, 386));
    // With the minimum and the maximum both equal to the size, the window cannot be resized.
    EXPECT_EQ(window->maximumSize(), QSize(388, 386));
    const Qt::WindowFlags flags = window->windowFlags();
    // The window type is a value in several bits, and Qt::Dialog contains the bit of Qt::Window.
    // Masking and comparing tells them apart, where testing the bit alone would accept a dialog
    // too.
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
        // As many visible rows as entries, so the opened list shows its whole table without
        // scrolling.
        EXPECT_EQ(list->maxVisibleItems(), rows);
        EXPECT_EQ(list->count(), rows);
    }
    // Every text the user can choose is one the settings lookup knows, in the tables' order.
    const auto shownTexts = [](const QComboBox& list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.count(); ++i) {
            texts.push_back(list.itemText(i).toStdString());
        }
        return texts;
    };
    // Generic, so that one lambda reads both tables whatever their types; it needs only entries
    // that convert to SettingEntry.
    const auto tableTexts = [](const auto& table) {
        std::vector<std::string> texts;
        for (const SettingEntry& entry : table) {
            texts.emplace_back(entry.text);
        }
        return texts;
    };
    EXPECT_EQ(shownTexts(*window->qualityList()), tableTexts(kQualityEntries));
    EXPECT_EQ(shownTexts(*window->bitrateList()), tableTexts(kBitrateEntries));
}

TEST_F(MainWindowTest, OpenDialogStartsWithNoFile) {
    EXPECT_EQ(window->openDialog()->fileName(), QString());
}

// A screen reader meets the window as a frame, names the fields by their captions and knows
// the status line as the status bar, with the notice in it that announces each new text
// (tests/e2e/real_screen_reader.sh hears it on a real bus).
TEST_F(MainWindowTest, ScreenReadersNameTheFieldsAndHearTheStatusLine) {
    // The fields' names are written out here because they are not the captions' texts: they have
    // no colon. The window and the status line are named by the text they show.
    const struct {
        QWidget* widget;
        QAccessible::Role role;
        const char* name;
    } cases[] = {
        {window->inputList(), QAccessible::List, "Input Files"},
        {window->outputFolderEdit(), QAccessible::EditableText, "Output Folder"},
        {window->qualityList(), QAccessible::ComboBox, "Mp3 Quality"},
        {window->bitrateList(), QAccessible::ComboBox, "Mp3 Bitrate"},
        {window.get(), QAccessible::Window, "Tembrel v1.3 Reloaded"},
        {window->statusLabel(), QAccessible::StatusBar, "Waiting..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Qt owns the interface it returns, so it is not deleted here.
        QAccessibleInterface* const field = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->role(), c.role);
        EXPECT_EQ(field->text(QAccessible::Name), QString::fromLatin1(c.name));
    }

    // The notice in the status bar carries the text as it changes.
    QAccessibleInterface* const status =
        QAccessible::queryAccessibleInterface(window->statusLabel());
    // Asserted, not only expected, because the next lines use child 0.
    ASSERT_EQ(status->childCount(), 1);
    QAccessibleInterface* const notice = status->child(0);
    EXPECT_EQ(notice->role(), QAccessible::Notification);
    // Parent and child index must agree, as a screen reader may walk the tree in either direction.
    EXPECT_EQ(notice->parent(), status);
    EXPECT_EQ(status->indexOfChild(notice), 0);
    // The interfaces fetched before the change are asked again, so they must read the live text
    // and not a copy from when they were made.
    window->setStatusText(QStringLiteral("Done!"));
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Done!"));
    EXPECT_EQ(notice->text(QAccessible::Name), QStringLiteral("Done!"));
    EXPECT_EQ(notice->rect(), status->rect());
    EXPECT_FALSE(notice->state().invisible);
}

// Notes the focused widget and then presses Tab, so the first name is where the focus stood and
// the last press moves it one past the last name. With no focus it notes (none) and sends no key.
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
    // Four stops and the first again, which shows that the cycle closes.
    EXPECT_EQ(tabCycle(5),
              (QStringList{"ListBox1", "Edit1", "RadioButton1", "CheckBox1", "ListBox1"}));
    click(window->mp3ToMp3Button());
    // The fifth Tab has already moved the focus off the list, so the second count needs its start
    // put back.
    window->inputList()->setFocus();
    // This mode enables both setting lists, which adds two stops, and the tab stop among the mode
    // buttons moves to the newly checked one.
    EXPECT_EQ(tabCycle(7), (QStringList{"ListBox1", "Edit1", "ComboBox1", "ComboBox2",
                                        "RadioButton3", "CheckBox1", "ListBox1"}));
}

TEST_F(MainWindowTest, EnterAndEscapeTriggerNothing) {
    for (QWidget* target :
         std::initializer_list<QWidget*>{window->inputList(), window->outputFolderEdit(),
                                         window->mp3ToWavButton(), window->deleteSourcesBox()}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        // Qt has separate codes for the main Return key and the keypad's Enter, so both are sent.
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    // Neither chooser was asked and no codec was started, so no key reached Add File, Add Folder,
    // Browse or Convert.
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
    // Starts in a mode that has the setting lists enabled, so that the choices are made on lists a
    // user could use.
    click(window->wavToMp3Button());
    window->qualityList()->setCurrentIndex(1);
    window->bitrateList()->setCurrentIndex(8);
    // From Wav to Mp3, these six steps make each change from one of the three modes to another
    // exactly once. The lists are enabled in the two modes that write Mp3.
    const Step steps[] = {{window->mp3ToWavButton(), false}, {window->mp3ToMp3Button(), true},
                          {window->wavToMp3Button(), true},  {window->mp3ToMp3Button(), true},
                          {window->mp3ToWavButton(), false}, {window->wavToMp3Button(), true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button->objectName().toStdString());
        // The mode change before has emptied the list, so it is filled again for this step to
        // empty.
        fill({"/a.mp3", "/b.mp3"}, 1);
        window->outputFolderEdit()->setText(QStringLiteral("/out"));
        click(step.button);
        EXPECT_TRUE(step.button->isChecked());
        EXPECT_TRUE(entries().isEmpty());
        EXPECT_EQ(selected(), -1);
        EXPECT_EQ(window->qualityList()->isEnabled(), step.listsEnabled);
        EXPECT_EQ(window->bitrateList()->isEnabled(), step.listsEnabled);
        // Index 1 of the first list and index 8 of the second, still chosen even while the lists
        // are disabled.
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
    // This mode is checked from the start, so the click changes no mode, and only a change empties
    // the list.
    click(window->mp3ToWavButton());
    EXPECT_EQ(entries(), QStringList{"/a.mp3"});
    EXPECT_EQ(selected(), 0);
    EXPECT_FALSE(window->qualityList()->isEnabled());
}

// The darkest grey level in a rectangle of an image.
int darkest(const QImage& image, const QRect& area) {
    // Starts at white, so an empty area gives 255. The right and bottom edges of a QRect belong to
    // it, hence the inclusive loops.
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
    // An entry has to be chosen, or there would be no text whose darkness could be measured.
    list->setCurrentIndex(0);
    // Draws the list into an image in the state asked for and leaves it in that state.
    const auto picture = [&](bool enabled) {
        list->setEnabled(enabled);
        return list->grab().toImage();
    };
    const QImage enabled = picture(true);
    const QImage disabled = picture(false);
    // On a scaled display the grab has more pixels than the widget has units, and the coordinates
    // below would miss their places.
    ASSERT_EQ(enabled.size(), list->size());
    // A column of the field between the short text and the arrow, inside the frame.
    const int x = list->width() / 2;
    for (const QImage* image : {&enabled, &disabled}) {
        // Leaves out three rows at the top and the bottom for the frame.
        for (int y = 3; y < list->height() - 3; ++y) {
            EXPECT_EQ(QColor(image->pixel(x, y)).name().toStdString(), "#7ea3f5") << "row " << y;
        }
    }
    const QRect text(3, 3, 40, list->height() - 6);
    EXPECT_LT(darkest(enabled, text), 60);
    EXPECT_GT(darkest(disabled, text), 80);
    // The field's own colour has the grey level (126 * 11 + 163 * 16 + 245 * 5) / 32 = 163, so a
    // value under 160 means that text is drawn at all, and one over 80 that it is not the dark
    // text of the enabled list.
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
    // One point on each side of the frame. The rectangle runs from 8 to 8 + 369 - 1 = 376 across
    // and from 8 to 8 + 33 - 1 = 40 down.
    for (const QPoint& frame : {QPoint(200, 8), QPoint(200, 40), QPoint(8, 24), QPoint(376, 24)}) {
        EXPECT_NE(colourAt(frame.x(), frame.y()), windowColour)
            << "frame at " << frame.x() << "," << frame.y();
    }
    // The same four points moved out by one pixel, so a frame drawn too large fails here and one
    // drawn too small fails above.
    for (const QPoint& outside :
         {QPoint(200, 7), QPoint(200, 41), QPoint(7, 24), QPoint(377, 24)}) {
        EXPECT_EQ(colourAt(outside.x(), outside.y()), windowColour)
            << "outside at " << outside.x() << "," << outside.y();
    }
    // Above and below the buttons, and beside the second button's text.
    for (const int y : {13, 37}) {
        // Keeps three pixels away from the frame's sides at 8 and 376.
        for (int x = 11; x <= 373; ++x) {
            // Stops at the first wrong pixel; a wrong background would otherwise report up to 726
            // of them.
            ASSERT_EQ(colourAt(x, y), windowColour) << "inside at " << x << "," << y;
        }
    }
    // The button's geometry is relative to the group box, so the box's position is added to reach
    // the window's coordinates of the image.
    const QRect second =
        window->wavToMp3Button()->geometry().translated(window->modeFrame()->pos());
    EXPECT_EQ(colourAt(second.right() - 1, second.center().y()), windowColour);
}

// Focused and empty, the input list shows a focus rectangle where its first row would be.
TEST_F(MainWindowTest, EmptyInputListShowsAFocusRectangleWhileFocused) {
    // The rows are painted on the viewport; grabbing it alone keeps the list's own frame out of
    // the count.
    QWidget* rows = window->inputList()->viewport();
    const auto marked = [&] {
        const QImage image = rows->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Adds one for each pixel that is not the list's colour.
                count += QColor(image.pixel(x, y)) != QColor(126, 163, 245);
            }
        }
        return count;
    };
    ASSERT_TRUE(window->inputList()->hasFocus());
    // The bound leaves room for a dotted line: with every second pixel set, the top and bottom
    // edges together still give about the full width.
    EXPECT_GT(marked(), rows->width() / 2);
    window->outputFolderEdit()->setFocus();
    // Zero shows that the marks came from the focus alone and that the empty list draws nothing
    // else.
    EXPECT_EQ(marked(), 0);
}

TEST_F(MainWindowTest, ScreenshotShowsTheWindowsColours) {
    // With no row selected, no highlight can cover the point taken inside the list.
    fill({"/music/a.mp3"}, -1);
    const QImage image = window->grab().toImage();
    ASSERT_EQ(image.size(), QSize(388, 386));
    EXPECT_EQ(QColor(image.pixel(384, 60)), QColor(167, 221, 233));   // right of the buttons
    EXPECT_EQ(QColor(image.pixel(200, 180)), QColor(167, 221, 233));  // right of the check box
    EXPECT_EQ(QColor(image.pixel(250, 150)), QColor(126, 163, 245));  // inside the list
    EXPECT_EQ(QColor(image.pixel(250, 220)), QColor(126, 163, 245));  // inside the folder field
    const QRect status = window->statusLabel()->geometry();
    int red = 0;
    for (int x = status.left(); x <= status.right(); ++x) {
        for (int y = status.top(); y <= status.bottom(); ++y) {
            const QColor colour(image.pixel(x, y));
            // Counts a pixel as red with some room for smoothed letter edges. The window's colour
            // does not count, as its red is 167.
            red += colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
        }
    }
    // The colour was set on the status line; this shows that its text is really drawn in it.
    EXPECT_GT(red, 20);
}

}  // namespace
}  // namespace tembrel::testing
