#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include "platform/program_folder.h"

// The window takes its codec from its program folder, under the name the system gives it
// there. These put the fake codec into a folder of a test's so that the window starts it.
namespace tembrel::testing {

#ifdef _WIN32
inline const QString kCodecFileName = QStringLiteral("codec.exe");
#else
inline const QString kCodecFileName = QStringLiteral("codec");
#endif

#ifdef _WIN32
// A program of the build, by its path below the build's tests folder. The build's own paths
// are the build machine's, which a Windows program may not be able to name: the test
// programs find each other from their own folder instead.
inline QString builtTestProgram(const QString& belowTests) {
    return QDir::cleanPath(QString::fromStdString(platform::programFolder()) +
                           QStringLiteral("/../") + belowTests);
}
#endif

inline QString fakeCodecPath() {
#ifdef _WIN32
    return builtTestProgram(QStringLiteral("fake_codec/fake_codec.exe"));
#else
    return QStringLiteral(FAKE_CODEC_PATH);
#endif
}

// The window resolves its own path, so a link to the fake codec works on POSIX; Windows
// gives an ordinary user no links, and there it is a copy.
inline bool putFakeCodecInto(const QString& folder) {
    const QString codec = QDir(folder).filePath(kCodecFileName);
#ifdef _WIN32
    return QFile::copy(fakeCodecPath(), codec);
#else
    return QFile::link(fakeCodecPath(), codec);
#endif
}

// A folder and a name joined the way the window joins them, from a folder spelt the way the
// system's dialogs give it (on Windows with backslashes).
inline QString nativeFolder(const QString& path) {
    return QDir::toNativeSeparators(path);
}
inline QString withSeparator(const QString& folder) {
    return folder + QDir::separator();
}
inline QString joined(const QString& folder, const QString& name) {
    return withSeparator(folder) + name;
}

}  // namespace tembrel::testing
