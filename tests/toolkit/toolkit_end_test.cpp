#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "toolkit/application.h"
#include "toolkit/message_box.h"

// An end request cannot be taken back: each test asks it of an application of its own.
namespace tembrel {
namespace {

TEST(EndRequest, ClosesAnOpenMessageBoxByItself) {
    Application application;
    ASSERT_FALSE(application.terminated());
    bool wasOpen = false;
    QTimer::singleShot(50, [&] {
        wasOpen = QApplication::activeModalWidget() != nullptr;
        application.terminate();
    });
    showMessage(application, QStringLiteral("Error: File /x/a.mp3 does not exists!"));
    EXPECT_TRUE(wasOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(EndRequest, LoopStopsOnlyAfterTheRunningHandlerReturned) {
    Application application;
    // A handler asks for the end, then pumps like a pause of a batch run: events still
    // reach it, and the loop ends only once it has returned.
    bool handlerReturned = false;
    bool dispatchedAfterRequest = false;
    QTimer::singleShot(0, [&] {
        application.terminate();
        QTimer::singleShot(30, [&] { dispatchedAfterRequest = true; });
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 200) {
            application.waitForEvent(10);
            application.processMessages();
        }
        handlerReturned = true;
    });
    EXPECT_EQ(application.run(), 0);
    EXPECT_TRUE(handlerReturned);
    EXPECT_TRUE(dispatchedAfterRequest);
}

TEST(EndRequest, MessageAndErrorBoxesReturnAtOnceWithoutShowing) {
    Application application;
    application.terminate();
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout,
                     [&] { seen = seen || QApplication::activeModalWidget() != nullptr; });
    poll.start(1);
    showMessage(application, QStringLiteral("Please specify Mp3 quality"));
    showErrorBox(application, "List index out of bounds (1)");
    QApplication::processEvents();
    EXPECT_FALSE(seen);
    EXPECT_EQ(application.run(), 0);  // already asked: the loop does not start
}

}  // namespace
}  // namespace tembrel
