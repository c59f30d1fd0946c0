// The window on a real X server with a window manager: what the offscreen platform cannot
// show, as input there arrives through the server. The program starts its own Xvfb and
// openbox; without them every test is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>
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

// While the codec runs, a click that reaches the window through the X server waits until the
// codec has ended, and the window still paints.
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
    } watch;
    watch.platform = &platform;
    window->statusLabel()->installEventFilter(&watch);
    std::optional<bool> exitInCodec;
    QObject::connect(window->exitButton(), &QPushButton::clicked,
                     [&] { exitInCodec = platform.inCodec; });
    const std::string windowId = std::to_string(window->winId());
    const std::string goPath = go.toStdString();
    std::thread user;
    std::atomic<int> clicked = -1;
    platform.atCodecStart = [&] {
        window->statusLabel()->update();
        // "Exit" lies at 312,336, 65 x 25 pixels. The pause after the click gives a wrongly
        // dispatched click the time to run before the codec is let go.
        user = std::thread([windowId, goPath, &clicked] {
            clicked = std::system(
                ("xdotool mousemove --window " + windowId + " 344 348 click 1").c_str());
            ::usleep(300000);
            std::fclose(std::fopen(goPath.c_str(), "w"));
        });
    };

    click(window->convertButton());
    user.join();
    qunsetenv("FAKE_CODEC_DEFAULT");
    ASSERT_EQ(clicked, 0) << "xdotool failed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return exitInCodec.has_value(); }, 5000));

    EXPECT_TRUE(watch.paintedInCodec);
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
