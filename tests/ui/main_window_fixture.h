#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/toolkit/modal_answerer.h"
#include "tests/ui/instant_pause_platform.h"
#include "toolkit/application.h"
#include "toolkit/list_access.h"
#include "ui/main_window.h"
#include "wiring/batch_adapters.h"
#include "wiring/conversion_actions.h"

namespace tembrel::testing {

// The next prepared answer; a null text, or no answer left, is a cancel.
inline std::optional<QString> takeAnswer(std::deque<QString>& answers) {
    if (answers.empty()) {
        return std::nullopt;
    }
    const QString answer = answers.front();
    answers.pop_front();
    if (answer.isNull()) {
        return std::nullopt;
    }
    return answer;
}

// Answers the folder chooser with prepared results.
class FakeFolderChooser : public FolderChooser {
  public:
    std::optional<QString> chooseFolder(QWidget&) override {
        ++calls;
        return takeAnswer(answers);
    }
    std::deque<QString> answers;
    int calls = 0;
};

// Answers the file-open dialog, and records how it was asked to open.
class FakeFileOpenRunner : public FileOpenRunner {
  public:
    std::optional<QString> chooseFile(QWidget&, const QString& lastFile) override {
        lastFiles.push_back(lastFile);
        return takeAnswer(answers);
    }
    std::deque<QString> answers;
    std::vector<QString> lastFiles;
};

// The real platform, with pauses that take no time, the codec taken from a folder of the
// test's, and a record of the status line at each codec start.
class RecordingPlatform : public InstantPausePlatform {
  public:
    // Every codec call goes through runCodec, where it is recorded: no work ahead.
    explicit RecordingPlatform(Application& application) : InstantPausePlatform(application) {
        setWorkAhead(false);
    }
    std::string programFolder() override { return folder; }
    std::optional<CodecExit> runCodec(const CodecCall& call) override {
        statusAtCodec.push_back(mainWindow != nullptr ? mainWindow->statusLabel()->text()
                                                      : QString());
        calls.push_back(call);
        if (atCodecStart) {
            atCodecStart();
        }
        inCodec = true;
        const std::optional<CodecExit> exit = InstantPausePlatform::runCodec(call);
        inCodec = false;
        return exit;
    }
    std::function<void()> atCodecStart;
    bool inCodec = false;
    MainWindow* mainWindow = nullptr;
    std::string folder;
    std::vector<QString> statusAtCodec;
    std::vector<CodecCall> calls;
};

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>(application, actions,
                                              MainWindowServices{&folders, &files});
        platform.mainWindow = window.get();
        // On a real display the window manager gives the focus, and one that is still
        // starting may let the window be mapped without managing it: then it is mapped again
        // (offscreen the first attempt does).
        bool active = false;
        for (int attempt = 0; attempt < 5 && !active; ++attempt) {
            if (attempt > 0) {
                window->hide();
            }
            window->show();
            QApplication::setActiveWindow(window.get());
            active = QTest::qWaitForWindowActive(window.get(), 2000);
        }
        ASSERT_TRUE(active);
    }
    void TearDown() override { window.reset(); }

    static void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }

    QStringList entries() const {
        QStringList list;
        for (int i = 0; i < window->inputList()->count(); ++i) {
            list << window->inputList()->item(i)->text();
        }
        return list;
    }
    int selected() const { return ListAccess(*window->inputList()).selectedIndex(); }
    void fill(const QStringList& list, int selection) {
        ListAccess access(*window->inputList());
        access.clear();
        for (const QString& entry : list) {
            access.append(entry);
        }
        access.setSelectedIndex(selection);
    }

    static void writeFile(const QString& path, const QByteArray& content = "data") {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
    }

    Application application;
    FakeFolderChooser folders;
    FakeFileOpenRunner files;
    RecordingPlatform platform{application};
    ConversionActions actions{application, &platform};
    std::unique_ptr<MainWindow> window;
};

}  // namespace tembrel::testing
