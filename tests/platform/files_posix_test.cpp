// Symbolic links: on Windows they need a privilege most users lack, so only here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "common/temporary_names.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace tembrel::platform {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

TEST(FileExists, FollowsSymbolicLinks) {
    TempFolder dir;
    const std::string file = dir.write("a.mp3");
    dir.makeFolder("folder.mp3");
    fs::create_symlink(file, dir / "link.mp3");
    fs::create_directory_symlink(dir / "folder.mp3", dir / "dirlink.mp3");
    // The entry exists but leads nowhere. fileExists answers for the target, so it says false
    // here, just as it does for a link to a folder.
    fs::create_symlink(dir / "gone", dir / "dangling.mp3");

    EXPECT_TRUE(fileExists(dir / "link.mp3"));
    EXPECT_FALSE(fileExists(dir / "dirlink.mp3"));
    EXPECT_FALSE(fileExists(dir / "dangling.mp3"));
}

TEST(NameTaken, ByALinkEvenWhenItsTargetIsGone) {
    TempFolder dir;
    fs::create_symlink(dir / "gone", dir / "bak.wav");
    EXPECT_FALSE(fileExists(dir / "bak.wav"));
    // nameTaken looks at the entry itself, not at what it points to. A caller that asked only
    // fileExists would take this name for free.
    EXPECT_TRUE(nameTaken(dir / "bak.wav"));
}

TEST(SameFile, ThroughASymlinkedFolder) {
    TempFolder dir;
    dir.makeFolder("m");
    const std::string file = dir.write("m/x.mp3");
    fs::create_directory_symlink(dir / "m", dir / "link");
    EXPECT_TRUE(sameFile(file, dir / "link/x.mp3"));
    // The link resolves to the folder m, while the file is m/x.mp3 inside it, so the two differ.
    EXPECT_FALSE(sameFile(dir / "link", file));
}

// A process id that no process holds now: a child that has ended and been reaped.
pid_t goneProcess() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // program.
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(StaleTemporaries, OnlyThoseOfThePatternWhoseOwnerIsGone) {
    TempFolder dir;
    const std::string folder = dir.path() + "/";
    // Ours: ".tembrel-PID-1-2.BOOT.HOST.part"; the same with another owner's id.
    const std::string ours = common::temporaryName(common::kWindowTemporaries, {1, 2});
    // The prefix ".tembrel-" has 9 characters, its own hyphen at index 8, so the search from 9
    // finds the hyphen after the process id. The tail is then "-1-2.BOOT.HOST.part".
    const std::string tail = ours.substr(ours.find('-', 9));
    const auto ownedBy = [&](long id) { return ".tembrel-" + std::to_string(id) + tail; };
    const std::string boot = tail.substr(tail.find('.') + 1, 36);
    // Starts after the second dot of the tail, so it still carries ".part" and the names built
    // from it need no ending.
    const std::string host = tail.substr(tail.find('.', tail.find('.') + 1) + 1);

    const std::string dead = ownedBy(goneProcess());
    const std::string liveOwner = ownedBy(::getppid());
    // The parent is alive, but an id from another boot says nothing about today's processes, so
    // this file has to go although its number is in use.
    const std::string earlierBoot = ".tembrel-" + std::to_string(::getppid()) + "-1-2.0-0." + host;
    // Each name misses the pattern or the conditions in one way: our own id, a live owner, another
    // host, a counter that is no number, no fields, text before, text after.
    const std::vector<std::string> kept = {
        ours,
        liveOwner,
        ".tembrel-" + std::to_string(goneProcess()) + "-1-2." + boot + ".another-host.part",
        ".tembrel-" + std::to_string(goneProcess()) + "-1-x" + tail.substr(tail.find('.')),
        ".tembrel-notes.part",
        "song" + dead,
        dead + ".mp3",
    };
    dir.write(dead, "left by a killed window");
    dir.write(earlierBoot, "left before a reboot");
    for (const std::string& name : kept) {
        dir.write(name, "kept");
    }

    removeStaleTemporaries(folder);

    EXPECT_FALSE(fileExists(dir / dead));
    // Expected only where the boot field is a 36-character hexadecimal id; otherwise the test says
    // nothing about this file.
    if (boot.find_first_not_of("0123456789abcdef-") == std::string::npos && boot.size() == 36) {
        EXPECT_FALSE(fileExists(dir / earlierBoot));
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(fileExists(dir / name)) << name;
    }
}

TEST(TouchFile, GivesTheCurrentTime) {
    TempFolder dir;
    const std::string file = dir.write("a.mp3", "audio");
    // A year back, so that the change is far larger than the step of any file system's clock.
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) - std::chrono::hours(24 * 365));
    const auto before = fileStamp(file);
    ASSERT_TRUE(touchFile(file));
    const auto after = fileStamp(file);
    ASSERT_TRUE(before && after);
    EXPECT_GT(after->modifiedNs, before->modifiedNs);
    // Touching must not create a missing file.
    EXPECT_FALSE(touchFile(dir / "missing.mp3"));
}

}  // namespace
}  // namespace tembrel::platform
