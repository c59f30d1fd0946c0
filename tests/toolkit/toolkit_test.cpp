#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/toolkit/modal_answerer.h"
#include "toolkit/application.h"
#include "toolkit/guard.h"
#include "toolkit/list_access.h"
#include "toolkit/message_box.h"

namespace tembrel {
namespace {

using testing::AnsweredBox;
using testing::ModalAnswerer;

// The title is the file name up to its first dot, with everything after the first character in
// lower case: "AUDIOTOOL.V2.EXE" is cut to "AUDIOTOOL" and becomes "Audiotool". A name that begins
// with a dot has nothing before it, which gives an empty title.
TEST(ApplicationTitle, FollowsTheExecutablesFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/AUDIOTOOL.V2.EXE", "Audiotool"},
        {"/usr/bin/Tembrel", "Tembrel"},
        {"/usr/bin/tembrel", "tembrel"},  // the first character keeps its case
        {"/a.b/MiXeD", "Mixed"},          // a dot in the folder does not count
        {"/x/.hidden", ""},
        {"/x/Q", "Q"},
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(applicationTitleFor(QString::fromUtf8(path)), QString::fromUtf8(title)) << path;
    }
}

// The literal is the name of the test executable itself, so renaming that target means changing it
// here too.
TEST(ApplicationTitle, IsTheRunningTestsOwn) {
    Application application;
    EXPECT_EQ(application.title(), QStringLiteral("toolkit_tests"));
}

// The last byte decides: a full stop is added when it is greater than '.', which is 46. So 'm'
// (109), '1' (49) and '/' (47) get one, while ')' (41) and '!' (33) do not. The last case ends in
// the byte 0xA9, which is 169 unsigned but negative as a signed char, so a signed comparison would
// fail it. Empty text has no last byte and stays empty.
TEST(ErrorBoxText, AddsAFullStopAfterAByteAboveTheFullStop) {
    const std::pair<std::string, std::string> cases[] = {
        {"Boom", "Boom."},
        {"List index out of bounds (3)", "List index out of bounds (3)"},  // ')' is below '.'
        {"Done.", "Done."},
        {"Wait/", "Wait/."},  // '/' follows '.'
        {"Really!", "Really!"},
        {"Count 1", "Count 1."},
        {"", ""},
        {"caf\xc3\xa9", "caf\xc3\xa9."},  // a byte above 127 is above '.'
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(errorBoxText(text), shown) << text;
    }
}

// The second click is what shows that an exception ends one call of the handler and not the event
// handling: without the guard it would travel on into Qt's signal dispatch.
TEST(Guard, ShowsTheErrorBoxSkipsTheRestAndTheLoopGoesOn) {
    Application application;
    // Must exist before the clicks, because each click returns only when the box it opened has
    // been closed.
    ModalAnswerer answerer;
    QPushButton button;
    bool restRan = false;
    int calls = 0;
    QObject::connect(&button, &QPushButton::clicked, guarded(application, [&] {
        ++calls;
        throw std::out_of_range("List index out of bounds (7)");
        restRan = true;
    }));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);

    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(restRan);
    ASSERT_EQ(answerer.boxes().size(), 2u);
    const AnsweredBox& box = answerer.boxes().front();
    // The text ends in ')', so by the rule tested in ErrorBoxText it gets no full stop and appears
    // exactly as thrown.
    EXPECT_EQ(box.text, QStringLiteral("List index out of bounds (7)"));
    EXPECT_TRUE(box.critical);
    EXPECT_EQ(box.title, application.title());
}

// An int has no what() to show, so catching std::exception alone would let it through. The test
// fixes that a critical box appears, not its wording.
TEST(Guard, CatchesWhatIsNoStandardException) {
    Application application;
    ModalAnswerer answerer;
    runGuarded(application, [] { throw 42; });
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_TRUE(answerer.boxes().front().critical);
}

TEST(Guard, LetsAHandlerWithoutErrorRunWhole) {
    Application application;
    ModalAnswerer answerer;
    bool ran = false;
    runGuarded(application, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(answerer.boxes().empty());
}

// Looks at an open message box, then closes it with the given key.
struct BoxLook {
    QString title;
    QString text;
    QSize labelSize;
    QFont labelFont;
    QImage labelImage;
    // Counts labels at any depth below the box; an icon shown in a label would add one.
    int labelCount = 0;
    // Holds only when the box has exactly one push button, that button reads "OK", and it is the
    // default.
    bool okIsDefault = false;
    // Includes the window frame, since it is the framed window that the centring test measures.
    QRect frame;
    bool modal = false;
};

// showMessage does not return until the box is closed, so the inspection is queued beforehand and
// runs from within the box's own loop. It can fill the local result by reference because its last
// step, the key press, is what lets showMessage return.
BoxLook showAndClose(Application& application, const QString& text, int key) {
    BoxLook look;
    QTimer::singleShot(50, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        look.title = box->windowTitle();
        look.modal = box->isModal();
        look.frame = box->frameGeometry();
        const QList<QLabel*> labels = box->findChildren<QLabel*>();
        look.labelCount = static_cast<int>(labels.size());
        if (!labels.isEmpty()) {
            look.text = labels.first()->text();
            look.labelSize = labels.first()->size();
            look.labelFont = labels.first()->font();
            // Renders the label to an image that outlives the box. Its size is in device pixels,
            // unlike labelSize, so readers must apply the device pixel ratio.
            look.labelImage = labels.first()->grab().toImage();
        }
        const QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        look.okIsDefault = buttons.size() == 1 && buttons.first()->text() == QLatin1String("OK") &&
                           buttons.first()->isDefault();
        // Has to stay last: the key closes the box, and the widgets read above may be gone
        // afterwards.
        QTest::keyClick(box, static_cast<Qt::Key>(key));
    });
    showMessage(application, text);
    return look;
}

TEST(MessageBox, HasTitleNoIconAndOneDefaultOkThatEnterAndEscapeClose) {
    Application application;
    // Return goes to the default button and Escape rejects the dialog, two separate ways out. A
    // key that did not work would leave showMessage waiting.
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        const BoxLook look =
            showAndClose(application, QStringLiteral("Please choose output folder"), key);
        EXPECT_EQ(look.title, application.title());
        EXPECT_EQ(look.text, QStringLiteral("Please choose output folder"));
        EXPECT_EQ(look.labelCount, 1);  // the text only, no icon
        EXPECT_TRUE(look.okIsDefault);
        EXPECT_TRUE(look.modal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(MessageBox, WrapsAtBlanksWithinHalfTheScreenAndIsCentred) {
    Application application;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QString text;
    for (int i = 0; i < 80; ++i) {
        text += QStringLiteral("word%1 ").arg(i);
    }
    // Each word is added with a blank behind it, so the trailing one is removed before the text is
    // shown.
    const BoxLook look = showAndClose(application, text.trimmed(), Qt::Key_Return);
    // The two bounds together demand wrapping near the limit: on a screen 800 pixels wide the
    // label must be 267 to 400 wide. Without the lower bound a needlessly narrow column would pass
    // as well.
    EXPECT_LE(look.labelSize.width(), screen.width() / 2);
    EXPECT_GT(look.labelSize.width(), screen.width() / 3);
    EXPECT_GT(look.labelSize.height(), 3 * QFontMetrics(QApplication::font()).height());
    // One pixel of tolerance is needed because the centre of a rectangle is rounded to whole
    // pixels, so an odd width inside an even one cannot match exactly.
    EXPECT_LE(std::abs(look.frame.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(look.frame.center().y() - screen.center().y()), 1);
}

// The last column of a band of rows that differs from the image's bottom right pixel (the
// background there, as the last line is short); -1 when the band is blank.
int lastInkedColumn(const QImage& image, int top, int bottom) {
    // Works in image pixels, and the band runs from top up to but not including bottom.
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    // Going from the right edge inwards, the first pixel that differs is the end of the line's
    // ink, so the search can stop there.
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = top; y < bottom; ++y) {
            if (image.pixel(x, y) != background) {
                return x;
            }
        }
    }
    return -1;
}

// Lines break at blanks, so a path that fits a line stays whole on a line of its own; a word
// wider than a line (a long path, or 200 letters with no blank) is broken where each line is
// full, and nothing of it is lost.
TEST(MessageBox, BreaksAtBlanksAndInsideAWordOnlyWhereItIsWiderThanALine) {
    Application application;
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const QFontMetrics metrics(QApplication::font());
    const auto pathOfWidth = [&](double share) {
        QString path = QStringLiteral("/a.mp3");
        while (metrics.horizontalAdvance(QStringLiteral("/folder") + path) <= share * half) {
            path.prepend(QStringLiteral("/folder"));
        }
        return path;
    };
    QString word;
    while (word.size() < 200) {
        word += QLatin1Char(static_cast<char>('a' + word.size() % 26));
    }
    ASSERT_GT(metrics.horizontalAdvance(word), half);
    // As wide as a line can be, to the letter, so that neither its neighbour before nor after
    // fits beside it.
    QString fitting = pathOfWidth(1.0);
    while (metrics.horizontalAdvance(QLatin1Char('x') + fitting) <= half) {
        fitting.prepend(QLatin1Char('x'));
    }
    ASSERT_GT(metrics.horizontalAdvance(fitting + QStringLiteral(" does")), half);
    for (const QString& middle : {fitting, pathOfWidth(1.5), word}) {
        SCOPED_TRACE(middle.toStdString());
        const QString text = QStringLiteral("Error: File ") + middle + " does not exists!";
        const QStringList lines = wrapLines(text, metrics, half);
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.first(), QStringLiteral("Error: File"));
        if (middle == fitting) {
            EXPECT_EQ(lines, (QStringList{"Error: File", fitting, "does not exists!"}));
        }
        // Every character shows, each line fits, and a broken word's lines are full.
        QString shown = lines.join(QString());
        shown.remove(QLatin1Char(' '));
        QString expected = text;
        expected.remove(QLatin1Char(' '));
        EXPECT_EQ(shown, expected);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_LE(metrics.horizontalAdvance(lines[i]), half) << "line " << i;
            const QString withNext = i + 1 < lines.size() ? lines[i] + lines[i + 1].front() : "";
            if (i > 0 && !withNext.isEmpty() && middle.contains(withNext)) {
                EXPECT_GT(metrics.horizontalAdvance(withNext), half) << "line " << i;
            }
        }

        const BoxLook look = showAndClose(application, text, Qt::Key_Return);
        EXPECT_EQ(look.text, text);
        ASSERT_EQ(QFontMetrics(look.labelFont).lineSpacing(), metrics.lineSpacing());
        const int lineHeight = metrics.lineSpacing();
        int widest = 0;
        for (const QString& line : lines) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        EXPECT_EQ(look.labelSize.width(), widest);
        ASSERT_EQ(look.labelSize.height(), static_cast<int>(lines.size()) * lineHeight);
        const qreal scale = look.labelImage.devicePixelRatio();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const int ink = lastInkedColumn(look.labelImage, int(i * lineHeight * scale),
                                            int((i + 1) * lineHeight * scale));
            EXPECT_NEAR(ink / scale, metrics.horizontalAdvance(lines[i]), 3) << "line " << i;
        }
    }
}

TEST(MessageBox, KeepsTheTextsOwnLineBreaksAndACharacterWiderThanALine) {
    const QFontMetrics metrics(QApplication::font());
    EXPECT_EQ(wrapLines(QStringLiteral("one\ntwo three"), metrics, 1000),
              (QStringList{"one", "two three"}));
    // Narrower than any letter: one character a line, none lost and no line empty.
    EXPECT_EQ(wrapLines(QStringLiteral("abc de"), metrics, 1),
              (QStringList{"a", "b", "c", "d", "e"}));
}

// Nothing pumps events before showMessage, so the 10 ms timer can fire only from the box's own
// loop, ahead of the 100 ms one that closes the box.
TEST(MessageBox, DispatchesPendingEventsWhileOpen) {
    Application application;
    bool dispatched = false;
    QTimer::singleShot(10, [&] { dispatched = true; });
    QTimer::singleShot(100, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            testing::clickOk(*box);
        }
    });
    showMessage(application, QStringLiteral("Error: File /x/a.mp3 does not exists!"));
    EXPECT_TRUE(dispatched);
}

TEST(ListAccess, ReadsInRangeAndNothingOutside) {
    QListWidget widget;
    ListAccess list(widget);
    list.appendAll({"/a.mp3", "/b.mp3"});
    list.append(QStringLiteral("/a.mp3"));
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.entryAt(2), "/a.mp3");
    // Valid indexes are 0 to 2, so 3 is the first one past the end. Each of these gives an empty
    // optional rather than an exception.
    for (const int index : {-1, 3, 100}) {
        EXPECT_EQ(list.entryAt(index), std::nullopt) << index;
    }
}

TEST(ListAccess, KeepsAnEntrysBytesAndShowsThemDecoded) {
    QListWidget widget;
    ListAccess list(widget);
    // Latin-1 e acute: no valid UTF-8, yet the name of a file on Linux.
    const std::string latin1 = "/m/caf\xe9.mp3";
    const std::string utf8 = "/m/caf\xc3\xa9.mp3";
    list.appendAll({latin1});
    list.append(utf8);
    list.append(QStringLiteral("/m/caf\u00e9.mp3"));
    EXPECT_EQ(list.entryAt(0), latin1);
    EXPECT_EQ(list.entryAt(1), utf8);
    EXPECT_EQ(list.entryAt(2), utf8);
    EXPECT_EQ(widget.item(1)->text(), QStringLiteral("/m/caf\u00e9.mp3"));
    EXPECT_TRUE(widget.item(0)->text().startsWith(QStringLiteral("/m/caf")));
    // Bytes a decoder may take for text though they are none: an overlong "/", a surrogate,
    // a sequence cut short, and a NUL.
    for (const std::string& bytes :
         {std::string("/m/a\xc0\xaf.mp3"), std::string("/m/\xed\xa0\x80.mp3"),
          std::string("/m/\xe2\x82"), std::string("/m/a\0b.mp3", 10)}) {
        list.clear();
        list.append(bytes);
        list.appendAll({bytes});
        EXPECT_EQ(list.entryAt(0), bytes);
        EXPECT_EQ(list.entryAt(1), bytes);
    }
}

// The entries are deliberately unsorted: removing index 1 from c, a, b must leave c, b, which a
// sorting list would turn into b, c.
TEST(ListAccess, IgnoresDeletionsOutsideAndKeepsOrder) {
    QListWidget widget;
    ListAccess list(widget);
    list.appendAll({"c", "a", "b"});
    list.deleteAt(-1);
    list.deleteAt(3);
    EXPECT_EQ(list.count(), 3);
    list.deleteAt(1);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.entryAt(0), "c");
    EXPECT_EQ(list.entryAt(1), "b");
}

TEST(ListAccess, SelectionIsMinusOneUnlessAnEntryIsSelected) {
    QListWidget widget;
    ListAccess list(widget);
    EXPECT_EQ(list.selectedIndex(), -1);
    list.appendAll({"a", "b", "c"});
    // A current row without a selection, as the list's focus gives it, is no selection.
    widget.setCurrentRow(0, QItemSelectionModel::NoUpdate);
    EXPECT_EQ(list.selectedIndex(), -1);
    list.setSelectedIndex(2);
    EXPECT_EQ(list.selectedIndex(), 2);
    // Moving from 2 to 1 must replace the selection, not extend it, hence the count of selected
    // items.
    list.setSelectedIndex(1);
    EXPECT_EQ(widget.selectedItems().size(), 1);
    EXPECT_EQ(list.selectedIndex(), 1);
    for (const int outside : {-1, 3}) {
        // Selects an entry first, so that the index outside is seen to clear an existing
        // selection.
        list.setSelectedIndex(1);
        list.setSelectedIndex(outside);
        EXPECT_EQ(list.selectedIndex(), -1) << outside;
    }
    list.setSelectedIndex(0);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.selectedIndex(), -1);
}

TEST(WaitForEvent, ReturnsForAPendingEventLongBeforeItsTimeout) {
    Application application;
    QElapsedTimer elapsed;
    elapsed.start();
    bool dispatched = false;
    QTimer::singleShot(0, [&] { dispatched = true; });
    // The check comes after both calls, so it does not matter which of them runs the timer's
    // handler.
    application.waitForEvent(60000);
    application.processMessages();
    EXPECT_TRUE(dispatched);
    // Half the timeout leaves room for a slow machine, yet a wait that slept through its 60
    // seconds would still fail.
    EXPECT_LT(elapsed.elapsed(), 30000);
}

TEST(ProcessMessages, DispatchesWhatIsPendingWithoutWaiting) {
    Application application;
    bool dispatched = false;
    // The queued connection only posts the call, even on the same thread, so the flag stays false
    // until events are dispatched.
    QMetaObject::invokeMethod(
        qApp, [&] { dispatched = true; }, Qt::QueuedConnection);
    application.processMessages();
    EXPECT_TRUE(dispatched);
    // Nothing pending: it returns, and so does a short wait.
    application.processMessages();
    application.waitForEvent(20);
}

TEST(RunWhileRepainting, FiresNoTimerOfAnyKindUntilTheWorkHasReturned) {
    // On Windows each kind reaches the window thread another way: a zero timer and a precise
    // one as events posted to the dispatcher, a coarse one through its message window.
    struct Kind {
        const char* name;
        int intervalMs;
        Qt::TimerType type;
        int fired = 0;
        // Keeps its value once true, so a later, proper firing cannot hide one that came during
        // the work.
        bool firedInside = false;
    };
    Kind kinds[] = {
        {"zero", 0, Qt::PreciseTimer},
        {"precise", 5, Qt::PreciseTimer},
        {"coarse", 40, Qt::CoarseTimer},
    };
    Application application;
    bool inside = false;
    std::vector<std::unique_ptr<QTimer>> timers;
    // Has to be a reference into the array: the handler keeps referring to the element long after
    // this pass of the loop, and the checks at the end read the same element.
    for (Kind& kind : kinds) {
        auto& timer = timers.emplace_back(std::make_unique<QTimer>());
        timer->setSingleShot(true);
        timer->setTimerType(kind.type);
        QObject::connect(timer.get(), &QTimer::timeout, [&kind, &inside] {
            ++kind.fired;
            kind.firedInside = kind.firedInside || inside;
        });
        timer->start(kind.intervalMs);
    }

    // The flag brackets the call exactly, so a handler that sees it set was run before
    // runWhileRepainting returned.
    inside = true;
    // Long enough for every timer to fall due meanwhile.
    application.runWhileRepainting(
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    inside = false;
    QElapsedTimer bound;
    bound.start();
    // Pumps until each kind has fired or five seconds have passed, so a timer that was lost fails
    // the count below instead of hanging the test.
    while (std::any_of(std::begin(kinds), std::end(kinds),
                       [](const Kind& k) { return k.fired == 0; }) &&
           bound.elapsed() < 5000) {
        application.waitForEvent(10);
        application.processMessages();
    }

    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_FALSE(kind.firedInside);
        EXPECT_EQ(kind.fired, 1);  // held once, delivered once
    }
}

}  // namespace
}  // namespace tembrel
