#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Ending the program, on a real process started from a program folder of its own with the
// fake codec as its codec.
namespace tembrel::testing {
namespace {

class ExitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(programDir.isValid() && workDir.isValid());
        driver = programDir.filePath(QStringLiteral("exit_driver"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(EXIT_DRIVER_PATH), driver));
        ASSERT_TRUE(QFile::link(QStringLiteral(FAKE_CODEC_PATH),
                                programDir.filePath(QStringLiteral("codec"))));
        log = workDir.filePath(QStringLiteral("codec.log"));
    }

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
        environment.insert(QStringLiteral("FAKE_CODEC_LOG"), log);
        process.setProcessEnvironment(environment);
        process.start(driver, arguments);
        Outcome outcome;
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
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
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
};

TEST_F(ExitTest, ExitDuringAPauseLetsTheRunFinishWithoutWaitingForOkThenEndsWithZero) {
    const QString src = workDir.path();
    writeFile(src + "/a.mp3");
    writeFile(src + "/b.mp3");
    const Outcome outcome =
        run({"during-run", src, src + "/a.mp3", src + "/b.mp3", src + "/missing.mp3"});

    ASSERT_TRUE(outcome.finished) << "the program did not end (a box waiting for OK?)";
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(codecCalls(), (QStringList{"--decode\t" + src + "/a.mp3\t" + src + "/a.wav",
                                         "--decode\t" + src + "/b.mp3\t" + src + "/b.wav"}));
    EXPECT_TRUE(QFile::exists(src + "/a.wav"));
    EXPECT_TRUE(QFile::exists(src + "/b.wav"));
    // The run reached its end: the missing entry's message was no obstacle.
    EXPECT_TRUE(outcome.output.contains("status=Done!\n")) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("boxes-shown=0\n")) << outcome.output.toStdString();
}

TEST_F(ExitTest, ClosingTheWindowWithAFilledListEndsAtOnceWithZero) {
    const QString src = workDir.path();
    writeFile(src + "/a.mp3");
    const Outcome outcome = run({"close", src, src + "/a.mp3"});

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(codecCalls().isEmpty());
    EXPECT_TRUE(outcome.output.contains("status=Waiting...\n")) << outcome.output.toStdString();
}

}  // namespace
}  // namespace tembrel::testing
