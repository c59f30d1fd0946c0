/*
 * Starts the exit driver as a separate process and checks that it ends by itself, with which exit
 * code, after which codec calls and with what output. SetUp builds a program folder holding the
 * driver and the fake codec, because the window looks for its codec there. run() hands the log's
 * path over in the environment and collects an Outcome; codecCalls() then reads that log. The
 * folders belong to one test each, so a log holds the calls of a single run.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/ui/fake_codec_folder.h"

// Ending the program, on a real process started from a program folder of its own with the
// fake codec as its codec.
namespace tembrel::testing {
namespace {

class ExitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(programDir.isValid() && workDir.isValid());
#ifdef _WIN32
        const QString built = builtTestProgram(QStringLiteral("ui/exit_driver.exe"));
#else
        const QString built = QStringLiteral(EXIT_DRIVER_PATH);
#endif
        driver = programDir.filePath(QFileInfo(built).fileName());
        // A copy and not a link: the window resolves its own path, so a link would lead it back to
        // the build's folder and away from the codec placed here.
        ASSERT_TRUE(QFile::copy(built, driver));
        ASSERT_TRUE(putFakeCodecInto(programDir.path()));
        log = workDir.filePath(QStringLiteral("codec.log"));
        src = nativeFolder(workDir.path());
    }

    // The defaults describe a failure, so the outcome of a process that had to be killed cannot
    // pass for a normal exit.
    struct Outcome {
        bool finished = false;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        int exitCode = -1;
        QString output;
    };
    Outcome run(const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The driver's child processes inherit its environment, which is how the variable gets to
        // the codec.
        environment.insert(QStringLiteral("FAKE_CODEC_LOG"), log);
        process.setProcessEnvironment(environment);
        // Text mode: the driver's lines end in CR LF on Windows.
        process.start(driver, arguments, QIODevice::ReadWrite | QIODevice::Text);
        Outcome outcome;
        // Bounds a driver that hangs. It is then killed and waited for, so that it is gone before
        // the QProcess is destroyed.
        outcome.finished = process.waitForFinished(60000);
        if (!outcome.finished) {
            process.kill();
            process.waitForFinished();
            return outcome;
        }
        outcome.exitStatus = process.exitStatus();
        outcome.exitCode = process.exitCode();
        outcome.output = QString::fromLocal8Bit(process.readAllStandardOutput());
        return outcome;
    }
    QStringList codecCalls() const {
        QFile file(log);
        // Without any codec call there is no log, so a file that cannot be opened counts as no
        // calls.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // A call's line in the fake codec's log: its arguments between tabs, backslashes doubled.
    static QString logged(const QStringList& arguments) {
        QStringList escaped;
        // Taken by value because replace() changes the string in place.
        for (QString argument : arguments) {
            escaped << argument.replace('\\', QStringLiteral("\\\\"));
        }
        return escaped.join('\t');
    }
    void writeFile(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
    }

    QTemporaryDir programDir;
    QTemporaryDir workDir;
    QString driver;
    QString log;
    QString src;  // the work folder, spelt as the window spells folders
};

// The driver clicks Exit 400 ms after the start, inside the first pause, yet both existing files
// must still be decoded, in list order. missing.mp3 is listed but not written, so the run also
// comes to an entry it has to report.
TEST_F(ExitTest, ExitDuringAPauseLetsTheRunFinishWithoutWaitingForOkThenEndsWithZero) {
    writeFile(joined(src, "a.mp3"));
    writeFile(joined(src, "b.mp3"));
    const Outcome outcome = run({"during-run", src, joined(src, "a.mp3"), joined(src, "b.mp3"),
                                 joined(src, "missing.mp3")});

    ASSERT_TRUE(outcome.finished) << "the program did not end (a box waiting for OK?)";
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(codecCalls(),
              (QStringList{logged({"--decode", joined(src, "a.mp3"), joined(src, "a.wav")}),
                           logged({"--decode", joined(src, "b.mp3"), joined(src, "b.wav")})}));
    EXPECT_TRUE(QFile::exists(joined(src, "a.wav")));
    EXPECT_TRUE(QFile::exists(joined(src, "b.wav")));
    // The run reached its end: the missing entry's message was no obstacle.
    EXPECT_TRUE(outcome.output.contains("status=Done!\n")) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("boxes-shown=0\n")) << outcome.output.toStdString();
}

TEST_F(ExitTest, ClosingTheWindowWithAFilledListEndsAtOnceWithZero) {
    writeFile(joined(src, "a.mp3"));
    const Outcome outcome = run({"close", src, joined(src, "a.mp3")});

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(codecCalls().isEmpty());
    // The status the window shows before any run, so together with the empty log it shows that
    // none was started.
    EXPECT_TRUE(outcome.output.contains("status=Waiting...\n")) << outcome.output.toStdString();
}

}  // namespace
}  // namespace tembrel::testing
