// The program's windows as Windows sees them, on a Wine desktop: one taskbar entry, that of the
// application window, which owns both windows as tool windows; and "<Add File"'s dialog, the
// system's common file-open dialog, driven from a thread of its own as a user would.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/toolkit/modal_answerer.h"
#include "toolkit/application.h"
#include "toolkit/message_box.h"
#include "ui/about_window.h"
#include "ui/application_window.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "wiring/conversion_actions.h"

namespace tembrel::testing {
namespace {

HWND handleOf(const QWidget& window) {
    return reinterpret_cast<HWND>(window.winId());
}

HWND ownerOf(HWND window) {
    return GetWindow(window, GW_OWNER);
}

bool isToolWindow(HWND window) {
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
}

std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring textOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// The shown top-level windows of this process.
std::vector<HWND> shownWindows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(window)) {
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// What the taskbar lists: shown windows with no owner that are no tool windows.
std::vector<HWND> taskbarWindows() {
    std::vector<HWND> listed;
    for (HWND window : shownWindows()) {
        if (ownerOf(window) == nullptr && !isToolWindow(window)) {
            listed.push_back(window);
        }
    }
    return listed;
}

class NativeWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        entry = std::make_unique<ApplicationWindow>(application.title());
        window = std::make_unique<MainWindow>(application, actions);
        about = std::make_unique<AboutWindow>(application, window.get());
        window->setAboutWindow(*about);
        entry->own(*window);
        entry->own(*about);
        entry->show();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        about.reset();
        window.reset();
        entry.reset();
    }

    Application application;
    ConversionActions actions{application};
    std::unique_ptr<ApplicationWindow> entry;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AboutWindow> about;
};

TEST_F(NativeWindowsTest, OneTaskbarEntryTitledWithTheApplicationTitleOwnsBothToolWindows) {
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
    const std::vector<HWND> listed = taskbarWindows();
    ASSERT_EQ(listed.size(), 1U);
    const HWND holder = listed.front();
    EXPECT_EQ(textOf(holder), application.title().toStdWString());
    RECT frame{};
    GetWindowRect(holder, &frame);
    EXPECT_EQ(frame.right - frame.left, 0);
    EXPECT_EQ(frame.bottom - frame.top, 0);
    for (QWidget* owned :
         {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(about.get())}) {
        EXPECT_EQ(ownerOf(handleOf(*owned)), holder) << owned->objectName().toStdString();
        EXPECT_TRUE(isToolWindow(handleOf(*owned))) << owned->objectName().toStdString();
    }
    // Hidden and shown again, as "About..." does, the owner stays.
    about->hide();
    about->show();
    EXPECT_EQ(ownerOf(handleOf(*about)), holder);
    about->hide();
}

// A message box of the program has no taskbar entry of its own either.
TEST_F(NativeWindowsTest, MessageBoxesAddNoTaskbarEntry) {
    std::vector<std::size_t> listed;
    ModalAnswerer answerer([&](QWidget& box) {
        listed.push_back(taskbarWindows().size());
        clickOk(box);
    });
    showMessage(application, QStringLiteral("a message"));
    showErrorBox(application, "an error");
    EXPECT_EQ(listed, (std::vector<std::size_t>{1, 1}));
}

// Lets events be handled until the condition holds or five seconds have gone by.
bool eventually(const std::function<bool()>& condition) {
    for (int attempt = 0; attempt < 250 && !condition(); ++attempt) {
        QTest::qWait(20);
    }
    return condition();
}

// A click on the taskbar entry activates the application window: the program's window takes
// the activation, the modal About window while it is shown.
TEST_F(NativeWindowsTest, ActivatingTheEntryActivatesTheProgramsWindow) {
    const HWND holder = taskbarWindows().at(0);
    const HWND main = handleOf(*window);
    SetActiveWindow(holder);
    EXPECT_TRUE(eventually([&] { return GetActiveWindow() == main; }));

    // Modal as "About..." shows it, without its loop.
    about->setWindowModality(Qt::ApplicationModal);
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
    SetActiveWindow(main);
    SetActiveWindow(holder);
    const HWND modal = handleOf(*about);
    EXPECT_TRUE(eventually([&] { return GetActiveWindow() == modal; }))
        << "active: " << QString::fromStdWString(textOf(GetActiveWindow())).toStdString();
    about->hide();
    about->setWindowModality(Qt::NonModal);
}

// Drives the one file-open dialog the runner shows: waits for a shown common dialog of this
// process, hands it to answer, and notes its class and owner.
class DialogDriver {
  public:
    explicit DialogDriver(std::function<void(HWND)> answer)
        : m_thread([this, answer = std::move(answer)] {
              for (int attempt = 0; attempt < 500 && m_dialog == nullptr; ++attempt) {
                  for (HWND window : shownWindows()) {
                      if (classOf(window) == L"#32770") {
                          m_dialog = window;
                      }
                  }
                  Sleep(20);
              }
              if (m_dialog != nullptr) {
                  m_owner = ownerOf(m_dialog);
                  answer(m_dialog);
              }
          }) {}
    ~DialogDriver() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    void join() { m_thread.join(); }
    HWND dialog() const { return m_dialog; }
    HWND owner() const { return m_owner; }

  private:
    std::atomic<HWND> m_dialog = nullptr;
    HWND m_owner = nullptr;
    std::thread m_thread;
};

// The name field of the common dialog (cmb13), and its buttons.
constexpr int kNameField = 0x47c;

void typeName(HWND dialog, const std::wstring& name) {
    SendMessageW(dialog, CDM_SETCONTROLTEXT, kNameField, reinterpret_cast<LPARAM>(name.c_str()));
}

void press(HWND dialog, int button) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

std::wstring dialogText(HWND dialog, UINT message) {
    wchar_t text[MAX_PATH] = {};
    SendMessageW(dialog, message, MAX_PATH, reinterpret_cast<LPARAM>(text));
    return text;
}

TEST_F(NativeWindowsTest, AddFileShowsTheCommonDialogWhichTakesOnlyAnExistingFileAndReopensThere) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString song = QDir::toNativeSeparators(root.filePath(QStringLiteral("ünï song.mp3")));
    {
        QFile file(song);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::unique_ptr<FileOpenRunner> runner = makeSystemFileOpenRunner();
    OpenDialog dialog(*runner);

    // A name that is not there is refused by the dialog itself, which stays open and says so
    // in a box of its own; the existing file is then taken whole.
    std::atomic<bool> refused = false;
    {
        DialogDriver driver([&](HWND shown) {
            typeName(shown,
                     (QDir::toNativeSeparators(root.path()) + "\\missing.mp3").toStdWString());
            press(shown, IDOK);
            for (int attempt = 0; attempt < 250 && !refused; ++attempt) {
                Sleep(20);
                for (HWND window : shownWindows()) {
                    if (window != shown && classOf(window) == L"#32770" &&
                        ownerOf(window) == shown) {
                        refused = true;
                        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                    }
                }
            }
            Sleep(200);
            typeName(shown, song.toStdWString());
            press(shown, IDOK);
        });
        ASSERT_TRUE(dialog.execute(*window));
        driver.join();
        EXPECT_NE(driver.dialog(), nullptr);
        EXPECT_EQ(driver.owner(), handleOf(*window));
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(dialog.fileName(), song);

    // The next time it opens in the last file's folder with its name, and a cancel keeps that.
    std::wstring folder;
    std::wstring name;
    {
        DialogDriver driver([&](HWND shown) {
            Sleep(200);
            folder = dialogText(shown, CDM_GETFOLDERPATH);
            name = dialogText(shown, CDM_GETSPEC);
            press(shown, IDCANCEL);
        });
        EXPECT_FALSE(dialog.execute(*window));
    }
    EXPECT_EQ(QDir::cleanPath(QString::fromStdWString(folder)).toLower(),
              QDir::cleanPath(root.path()).toLower());
    EXPECT_EQ(name, L"ünï song.mp3");
    EXPECT_EQ(dialog.fileName(), song);
}

}  // namespace
}  // namespace tembrel::testing
