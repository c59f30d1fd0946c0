#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "toolkit/application.h"
#include "toolkit/message_box.h"

// An end request cannot be taken back, so these tests have a process of their own, and within
// it they are ordered so that each still finds what it needs when they share one.
namespace tembrel {
namespace {

TEST(EndRequest, ClosesAnOpenMessageBoxByItself) {
    ASSERT_FALSE(Application::instance().terminated());
    bool wasOpen = false;
    QTimer::singleShot(50, [&] {
        wasOpen = QApplication::activeModalWidget() != nullptr;
        Application::instance().terminate();
    });
    showMessage(QStringLiteral("Error: File /x/a.mp3 does not exists!"));
    EXPECT_TRUE(wasOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(EndRequest, LoopStopsOnlyAfterTheRunningHandlerReturned) {
    // A handler asks for the end, then pumps like a pause of a batch run: events still
    // reach it, and the loop ends only once it has returned.
    bool handlerReturned = false;
    bool dispatchedAfterRequest = false;
    QTimer::singleShot(0, [&] {
        Application::instance().terminate();
        QTimer::singleShot(30, [&] { dispatchedAfterRequest = true; });
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 200) {
            Application::instance().waitForEvent(10);
            Application::instance().processMessages();
        }
        handlerReturned = true;
    });
    EXPECT_EQ(Application::instance().run(), 0);
    EXPECT_TRUE(handlerReturned);
    EXPECT_TRUE(dispatchedAfterRequest);
}

TEST(EndRequest, MessageAndErrorBoxesReturnAtOnceWithoutShowing) {
    Application::instance().terminate();
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout,
                     [&] { seen = seen || QApplication::activeModalWidget() != nullptr; });
    poll.start(1);
    showMessage(QStringLiteral("Please specify Mp3 quality"));
    showErrorBox("List index out of bounds (1)");
    QApplication::processEvents();
    EXPECT_FALSE(seen);
    EXPECT_EQ(Application::instance().run(), 0);  // already asked: the loop does not start
}

}  // namespace
}  // namespace tembrel
