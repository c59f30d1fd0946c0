// The window on a real X server with a window manager: what the offscreen platform cannot
// show, as input there arrives through the server. The program starts its own Xvfb and
// openbox; without them every test is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/main_window_fixture.h"

extern char** environ;

namespace tembrel::testing {
namespace {

std::string g_skipReason;

bool onPath(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

pid_t spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& part : command) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    // Their chatter is not the test's.
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    return error == 0 ? pid : -1;
}

// A private X server with openbox on it, ended with the test program.
class RealDisplay {
  public:
    bool start() {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"}) {
            if (!onPath(tool)) {
                g_skipReason = std::string(tool) + " is not installed";
                return false;
            }
        }
        int pipe[2];
        if (::pipe(pipe) != 0) {
            return false;
        }
        // Xvfb picks a free display and writes its number to the descriptor it is given.
        m_server = spawn({"Xvfb", "-displayfd", std::to_string(pipe[1]), "-screen", "0",
                          "1280x1024x24", "-nolisten", "tcp"});
        ::close(pipe[1]);
        std::string number;
        char c = 0;
        while (::read(pipe[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(pipe[0]);
        if (m_server < 0 || number.empty()) {
            g_skipReason = "Xvfb did not start";
            return false;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        m_manager = spawn({"openbox"});
        for (int i = 0; i < 100; ++i) {
            if (std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window "
                            "id'") == 0) {
                return true;
            }
            ::usleep(100000);
        }
        g_skipReason = "openbox did not start";
        return false;
    }
    ~RealDisplay() {
        for (const pid_t pid : {m_manager, m_server}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }

  private:
    pid_t m_server = -1;
    pid_t m_manager = -1;
};

class RealDisplayTest : public MainWindowTest {
  protected:
    void SetUp() override {
        if (!g_skipReason.empty()) {
            GTEST_SKIP() << g_skipReason;
        }
        MainWindowTest::SetUp();
        ASSERT_TRUE(programDir.isValid() && workDir.isValid());
        ASSERT_TRUE(QFile::link(QStringLiteral(FAKE_CODEC_PATH),
                                programDir.filePath(QStringLiteral("codec"))));
        platform.folder = (programDir.path() + '/').toStdString();
    }
    QTemporaryDir programDir;
    QTemporaryDir workDir;
};

// On a connection of its own: waits until no grab holds the pointer, so that a click sent
// before has been delivered whole (a window manager's grab replays it first), then sets a
// property on the window. The window's connection receives the property's change after the
// click, in the order the server sent them. False when the display cannot be reached.
bool markAfterClickDelivered(xcb_window_t window, xcb_atom_t marker) {
    xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    bool grabbed = false;
    // Bounded only so that a fault fails the test instead of hanging it.
    for (int attempt = 0; attempt < 5000 && !grabbed; ++attempt) {
        xcb_grab_pointer_reply_t* const reply = xcb_grab_pointer_reply(
            connection,
            xcb_grab_pointer(connection, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                             XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (!grabbed) {
            ::usleep(2000);
        }
    }
    if (grabbed) {
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, marker, XCB_ATOM_STRING, 8,
                            1, "1");
    }
    // A round trip: the server has done all of the above when its answer comes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return grabbed;
}

xcb_atom_t internAtom(const char* name) {
    xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
    xcb_intern_atom_reply_t* const reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    xcb_disconnect(connection);
    return atom;
}

// Sees, among what the window's connection takes from the server, the mark that comes after
// the click, and lets the codec go on it.
class DeliveryWatch : public QAbstractNativeEventFilter {
  public:
    DeliveryWatch(const RecordingPlatform& platform, xcb_atom_t marker, std::string goPath)
        : m_platform(platform), m_marker(marker), m_goPath(std::move(goPath)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY ||
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom != m_marker) {
            return false;
        }
        markInCodec = m_platform.inCodec;
        std::fclose(std::fopen(m_goPath.c_str(), "w"));
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_releasedChanged.notify_all();
        return true;
    }

    // True once the mark has let the codec go; false when it has not come in time.
    bool waitReleased() {
        std::unique_lock lock(m_mutex);
        return m_releasedChanged.wait_for(lock, std::chrono::seconds(30),
                                          [this] { return m_released; });
    }

    std::optional<bool> markInCodec;

  private:
    const RecordingPlatform& m_platform;
    xcb_atom_t m_marker;
    std::string m_goPath;
    std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
};

// While the codec runs, a click that reaches the window through the X server waits until the
// codec has ended, and the window still paints. The codec is let go only once the window has
// received, after the click, an event that the server sent it after the click: so the click
// was there to be handled while the codec ran, however slow the machine.
TEST_F(RealDisplayTest, WhileTheCodecRunsAClickWaitsAndTheWindowPaints) {
    const QString source = workDir.filePath(QStringLiteral("a.mp3"));
    writeFile(source);
    fill({source}, -1);
    window->outputFolderEdit()->setText(workDir.path());
    const QString go = workDir.filePath(QStringLiteral("go"));
    ASSERT_TRUE(qputenv("FAKE_CODEC_DEFAULT", ("await:" + go).toLocal8Bit()));

    struct PaintWatch : QObject {
        const RecordingPlatform* platform = nullptr;
        bool paintedInCodec = false;
        bool eventFilter(QObject*, QEvent* event) override {
            paintedInCodec =
                paintedInCodec || (event->type() == QEvent::Paint && platform->inCodec);
            return false;
        }
    } paints;
    paints.platform = &platform;
    window->statusLabel()->installEventFilter(&paints);
    std::optional<bool> exitInCodec;
    QObject::connect(window->exitButton(), &QPushButton::clicked,
                     [&] { exitInCodec = platform.inCodec; });
    const xcb_atom_t marker = internAtom("_TEST_CLICK_DELIVERED");
    ASSERT_NE(marker, static_cast<xcb_atom_t>(XCB_NONE));
    const auto windowId = static_cast<xcb_window_t>(window->winId());
    const std::string goPath = go.toStdString();
    DeliveryWatch delivery(platform, marker, goPath);
    QCoreApplication::instance()->installNativeEventFilter(&delivery);
    std::thread user;
    std::atomic<int> clicked = -1;
    std::atomic<bool> marked = false;
    platform.atCodecStart = [&] {
        window->statusLabel()->update();
        // "Exit" lies at 312,336, 65 x 25 pixels.
        user = std::thread([&, windowId, marker] {
            clicked = std::system(
                ("xdotool mousemove --window " + std::to_string(windowId) + " 344 348 click 1")
                    .c_str());
            marked = clicked == 0 && markAfterClickDelivered(windowId, marker);
            if (!marked || !delivery.waitReleased()) {
                // Nothing else will let the codec go; the test fails below instead of hanging.
                std::fclose(std::fopen(goPath.c_str(), "w"));
            }
        });
    };

    click(window->convertButton());
    user.join();
    qunsetenv("FAKE_CODEC_DEFAULT");
    ASSERT_EQ(clicked, 0) << "xdotool failed";
    ASSERT_TRUE(marked) << "the pointer stayed grabbed or the display was lost";
    EXPECT_TRUE(QTest::qWaitFor([&] { return exitInCodec.has_value(); }, 5000));
    QCoreApplication::instance()->removeNativeEventFilter(&delivery);

    EXPECT_EQ(delivery.markInCodec, std::optional<bool>(true));
    EXPECT_TRUE(paints.paintedInCodec);
    EXPECT_EQ(exitInCodec, std::optional<bool>(false));
    EXPECT_TRUE(QFile::exists(workDir.filePath(QStringLiteral("a.wav"))));
}

}  // namespace
}  // namespace tembrel::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    tembrel::testing::RealDisplay display;
    if (!display.start()) {
        return RUN_ALL_TESTS();
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
