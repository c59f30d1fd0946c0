#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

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
    // However the handler was started: on Windows a timer's or a queued call's handler runs
    // inside a dispatch that goes on to wait for more events once it has returned.
    using Start = std::function<void(std::function<void()>)>;
    const std::pair<const char*, Start> starts[] = {
        {"zero timer", [](std::function<void()> handler) { QTimer::singleShot(0, handler); }},
        {"queued call",
         [](std::function<void()> handler) {
             QMetaObject::invokeMethod(QCoreApplication::instance(), handler, Qt::QueuedConnection);
         }},
    };
    for (const auto& [how, start] : starts) {
        SCOPED_TRACE(how);
        Application application;
        // A handler asks for the end, then pumps like a pause of a batch run: events still
        // reach it, and the loop ends only once it has returned.
        bool handlerReturned = false;
        bool dispatchedAfterRequest = false;
        start([&] {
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

        // A loop that sleeps on after the handler is woken from here after a while, so that
        // it fails the test instead of hanging it.
        QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
        std::mutex mutex;
        std::condition_variable ended;
        bool runReturned = false;
        bool wokenFromOutside = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, std::chrono::seconds(5), [&] { return runReturned; })) {
                wokenFromOutside = true;
                dispatcher->wakeUp();
            }
        });
        EXPECT_EQ(application.run(), 0);
        {
            std::lock_guard lock(mutex);
            runReturned = true;
        }
        ended.notify_one();
        watchdog.join();

        EXPECT_FALSE(wokenFromOutside) << "the loop slept on after the handler had returned";
        EXPECT_TRUE(handlerReturned);
        EXPECT_TRUE(dispatchedAfterRequest);
    }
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
