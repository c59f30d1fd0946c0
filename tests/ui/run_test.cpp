#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <map>

#include "tests/ui/fake_codec_folder.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/about_window.h"

// Runs through the real window with the fake codec as the program folder's codec. The pauses
// take no time except in the one test that shows the real ones. Folders are given as the
// system's dialogs give them, so the paths expected are joined with its separator.
namespace tembrel::testing {
namespace {

class RunTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(programDir.isValid() && sourceDir.isValid() && outputDir.isValid());
        ASSERT_TRUE(putFakeCodecInto(programDir.path()));
        platform.folder = withSeparator(nativeFolder(programDir.path())).toStdString();
        src = nativeFolder(sourceDir.path());
        out = nativeFolder(outputDir.path());
    }
    std::vector<std::string> arguments(std::initializer_list<QString> list) const {
        std::vector<std::string> result;
        for (const QString& argument : list) {
            result.push_back(argument.toStdString());
        }
        return result;
    }

    QTemporaryDir programDir;
    QTemporaryDir sourceDir;
    QTemporaryDir outputDir;
    QString src;
    QString out;
};

TEST_F(RunTest, Mp3ToWavConvertsWhatExistsShowsProgressAndReportsTheFolderAsMissing) {
    writeFile(joined(src, "a.mp3"), "first");
    writeFile(joined(src, "b.MP3"), "second");
    ASSERT_TRUE(QDir(src).mkpath(QStringLiteral("d.mp3")));
    folders.answers = {src};
    click(window->addFolderButton());
    window->outputFolderEdit()->setText(out);
    ModalAnswerer answerer;

    click(window->convertButton());

    EXPECT_EQ(platform.statusAtCodec, (std::vector<QString>{"Processing a.mp3 (1 of 3)...",
                                                            "Processing b.MP3 (2 of 3)..."}));
    EXPECT_EQ(answerer.texts(),
              std::vector<QString>{"Error: File " + joined(src, "d.mp3") + " does not exists!"});
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Done!"));
    ASSERT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(codecArguments(platform.calls[0]),
              arguments({"--decode", joined(src, "a.mp3"), joined(out, "a.wav")}));
    EXPECT_EQ(platform.calls[0].program, platform.folder + kCodecFileName.toStdString());
    EXPECT_TRUE(QFile::exists(joined(out, "a.wav")));
    EXPECT_TRUE(QFile::exists(joined(out, "b.wav")));
    // The run leaves the list as it was.
    EXPECT_EQ(entries(),
              (QStringList{joined(src, "a.mp3"), joined(src, "b.MP3"), joined(src, "d.mp3")}));
}

TEST_F(RunTest, EncodingAsksForEachMissingSettingThenEncodesWithTheChosenOnes) {
    writeFile(joined(src, "x.wav"));
    click(window->wavToMp3Button());
    files.answers = {joined(src, "x.wav")};
    click(window->addFileButton());
    ModalAnswerer answerer;

    click(window->convertButton());
    window->outputFolderEdit()->setText(withSeparator(out));
    click(window->convertButton());
    window->qualityList()->setCurrentIndex(1);
    click(window->convertButton());
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Waiting..."));
    EXPECT_TRUE(platform.calls.empty());
    window->bitrateList()->setCurrentIndex(8);
    click(window->convertButton());

    EXPECT_EQ(answerer.texts(),
              (std::vector<QString>{"Please choose output folder", "Please specify Mp3 quality",
                                    "Please specify Mp3 Bitrate"}));
    for (const AnsweredBox& box : answerer.boxes()) {
        EXPECT_FALSE(box.hasIcon);
        EXPECT_EQ(box.title, QStringLiteral("ui_tests"));
    }
    ASSERT_EQ(platform.calls.size(), 1u);
    EXPECT_EQ(codecArguments(platform.calls[0]),
              arguments({"-q", "2", "-b", "128", joined(src, "x.wav"), joined(out, "x.mp3")}));
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Done!"));
}

TEST_F(RunTest, AnEntryRemovedDuringAPauseEndsTheRunInTheErrorBox) {
    writeFile(joined(src, "a.mp3"));
    writeFile(joined(src, "b.mp3"));
    fill({joined(src, "a.mp3"), joined(src, "b.mp3")}, -1);
    window->outputFolderEdit()->setText(out);
    ModalAnswerer answerer;
    // Inside the first pause of the first entry.
    platform.duringPause([this] {
        ListAccess(*window->inputList()).setSelectedIndex(1);
        click(window->removeButton());
    });

    click(window->convertButton());

    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_TRUE(answerer.boxes()[0].critical);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(platform.statusAtCodec, std::vector<QString>{"Processing a.mp3 (1 of 1)..."});
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Processing a.mp3 (1 of 1)..."));
}

TEST_F(RunTest, AboutDuringAPauseHoldsTheRunUntilItIsClosed) {
    writeFile(joined(src, "a.mp3"));
    fill({joined(src, "a.mp3")}, -1);
    window->outputFolderEdit()->setText(out);
    AboutWindow about(application, window.get());
    window->setAboutWindow(about);
    std::size_t callsWhileOpen = 99;
    ModalAnswerer answerer([&](QWidget& modal) {
        ASSERT_EQ(&modal, &about);
        QTimer::singleShot(100, &about, [&] {
            callsWhileOpen = platform.calls.size();
            about.reject();
        });
    });
    platform.duringPause([this] { click(window->aboutButton()); });

    click(window->convertButton());

    EXPECT_EQ(callsWhileOpen, 0u);
    EXPECT_EQ(platform.calls.size(), 1u);
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Done!"));
}

// While the codec runs the window is redrawn, and nothing that could run a handler is
// dispatched: a timer that falls due and a click on "Exit" wait until the codec has ended, and
// are then handled as usual. (The click is posted, as the offscreen platform has no input queue
// of its own; the real-display test clicks through the X server.)
TEST_F(RunTest, WhileTheCodecRunsTheWindowRepaintsAndHandlesNothingElse) {
    writeFile(joined(src, "a.mp3"));
    fill({joined(src, "a.mp3")}, -1);
    window->outputFolderEdit()->setText(out);
    // The codec holds until the test has seen the window painted while it runs.
    const QString go = programDir.filePath(QStringLiteral("go"));
    ASSERT_TRUE(qputenv("FAKE_CODEC_DEFAULT", ("await:" + go).toLocal8Bit()));
    struct PaintWatch : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                onPaint();
            }
            return false;
        }
    } watch;
    bool paintedInCodec = false;
    watch.onPaint = [&] {
        if (platform.inCodec && !paintedInCodec) {
            paintedInCodec = true;
            writeFile(go);
        }
    };
    window->statusLabel()->installEventFilter(&watch);
    std::optional<bool> timerInCodec;
    std::optional<bool> exitInCodec;
    QObject::connect(window->exitButton(), &QPushButton::clicked,
                     [&] { exitInCodec = platform.inCodec; });
    QTimer due;
    due.setSingleShot(true);
    QObject::connect(&due, &QTimer::timeout, [&] { timerInCodec = platform.inCodec; });
    platform.atCodecStart = [&] {
        due.start(0);
        const QPointF at = QRectF(window->exitButton()->rect()).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QCoreApplication::postEvent(
                window->exitButton(),
                new QMouseEvent(type, at, window->exitButton()->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        }
        window->statusLabel()->update();
    };

    click(window->convertButton());
    qunsetenv("FAKE_CODEC_DEFAULT");
    QCoreApplication::processEvents();

    EXPECT_TRUE(paintedInCodec);
    EXPECT_EQ(timerInCodec, std::optional<bool>(false));
    EXPECT_EQ(exitInCodec, std::optional<bool>(false));
    EXPECT_TRUE(QFile::exists(joined(out, "a.wav")));
}

// How far the tick counter moves at once (a millisecond on Linux and under Wine; on Windows
// the clock interrupt's period, often 15.6 ms): a pause it measures may end up to one step
// early.
qint64 tickStepMs(BatchPlatform& platform) {
    const std::uint32_t first = platform.tickCount();
    std::uint32_t moved = first;
    while (moved == first) {
        moved = platform.tickCount();
    }
    QElapsedTimer step;
    step.start();
    while (platform.tickCount() == moved) {
    }
    return std::max<qint64>(1, qRound64(static_cast<double>(step.nsecsElapsed()) / 1e6));
}

// The window's own platform, clock included: an entry waits a second, shows its progress
// text, and waits half a second more before its codec starts.
TEST(RealPauses, AnEntryWaitsASecondThenHalfASecondAroundItsProgressText) {
    QTemporaryDir programDir;
    QTemporaryDir dir;
    ASSERT_TRUE(putFakeCodecInto(programDir.path()));
    QFile source(dir.filePath(QStringLiteral("a.mp3")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.close();
    Application application;

    class TimedPlatform : public ToolkitBatchPlatform {
      public:
        using ToolkitBatchPlatform::ToolkitBatchPlatform;
        std::string programFolder() override { return folder; }
        void setStatusSeen() { statusAt = clock.elapsed(); }
        std::optional<CodecExit> runCodec(const CodecCall& call) override {
            codecAt = clock.elapsed();
            return ToolkitBatchPlatform::runCodec(call);
        }
        std::string folder;
        QElapsedTimer clock;
        qint64 statusAt = -1;
        qint64 codecAt = -1;
    } platform(application);
    platform.folder = withSeparator(nativeFolder(programDir.path())).toStdString();
    platform.setWorkAhead(false);
    FakeFolderChooser folders;
    FakeFileOpenRunner files;
    ConversionActions actions(application, &platform);
    MainWindow window(application, actions, MainWindowServices{&folders, &files});
    ListAccess(*window.inputList()).append(joined(nativeFolder(dir.path()), "a.mp3"));
    window.outputFolderEdit()->setText(nativeFolder(dir.path()));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (platform.statusAt < 0 &&
            window.statusLabel()->text().startsWith(QLatin1String("Processing"))) {
            platform.setStatusSeen();
        }
    });
    watch.start(5);

    const qint64 step = tickStepMs(platform);
    platform.clock.start();
    window.convertButton()->click();

    EXPECT_GE(platform.statusAt, 1000 - step);
    EXPECT_LT(platform.statusAt, 1400);
    EXPECT_GE(platform.codecAt, 1500 - 2 * step);
    EXPECT_EQ(window.statusLabel()->text(), QStringLiteral("Done!"));
}

// The window hands the codec its share of threads in the environment only, and nothing when it
// has no share, so that the codec then takes every core.
TEST(CodecCommand, CarriesTheThreadShareInTheEnvironmentOnly) {
    CodecCall call{CodecKind::Encode, "/p/codec", "/in/a.wav", "/out/a.mp3", 2, 128, 0};
    EXPECT_TRUE(codecCommand(call).environment.empty());
    call.threads = 3;
    const platform::Command command = codecCommand(call);
    ASSERT_EQ(command.environment.size(), 1u);
    EXPECT_EQ(command.environment[0].name, "TEMBREL_CODEC_THREADS");
    EXPECT_EQ(command.environment[0].value, "3");
    EXPECT_EQ(command.arguments, codecArguments(call));
    EXPECT_EQ(command.commandLine, codecCommandLine(call));
}

// Every codec the window starts joins its one pool of threads, served by the place of its entry
// in the list, and keeps its share for the case it loses the pool; the budget then holds places,
// not threads. A client forgotten once its codec has ended is one the pool no longer serves.
TEST(CodecCommand, JoinsTheWindowsPoolOfThreadsByTheEntrysPlace) {
    Application application;
    SystemAheadPlatform ahead(application);
    CodecCall call{CodecKind::Encode, "/p/codec", "/in/a.wav", "/out/a.mp3", 2, 128, 3};
    call.place = 4;
    const SystemAheadPlatform::PooledCommand pooled = ahead.pooledCommand(call);
    ASSERT_TRUE(pooled.client) << "the window could make no pool of threads";
    EXPECT_TRUE(ahead.codecBudget().pooled());
    std::map<std::string, std::string> variables;
    for (const platform::EnvironmentVariable& variable : pooled.command.environment) {
        variables[variable.name] = variable.value;
    }
    EXPECT_EQ(variables["TEMBREL_CODEC_THREADS"], "3");
    EXPECT_FALSE(variables["TEMBREL_THREAD_POOL"].empty());
    EXPECT_EQ(variables["TEMBREL_THREAD_POOL_CLIENT"], std::to_string(*pooled.client));
    const SystemAheadPlatform::PooledCommand another = ahead.pooledCommand(call);
    EXPECT_NE(another.client, pooled.client) << "each codec a client of its own";
    ahead.forget(another.client);
    ahead.forget(pooled.client);
}

}  // namespace
}  // namespace tembrel::testing
