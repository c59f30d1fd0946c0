// The window killed in the middle of a run, as a user or the system may kill it: nothing of
// the run may go on or stay behind. The window runs in a process of its own; the stand-in
// codec sleeps a minute per call, so a codec that outlives the window would still be there.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "e2e_support.h"

extern char** environ;

namespace tembrel::e2e {
namespace {

pid_t startWindow(const fs::path& program, const fs::path& sources, const fs::path& output) {
    const std::string programText = program.string();
    const std::string sourcesText = sources.string();
    const std::string outputText = output.string();
    char* argv[] = {const_cast<char*>(programText.c_str()), const_cast<char*>(sourcesText.c_str()),
                    const_cast<char*>(outputText.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, programText.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    return pid;
}

// The processes whose parent is `parent` now.
std::set<pid_t> childrenOf(pid_t parent) {
    std::set<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold blanks, the last ')' ends it.
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z') {
            children.insert(static_cast<pid_t>(std::stol(name)));
        }
    }
    return children;
}

std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : listFolder(folder)) {
        if (name.rfind(".tembrel-", 0) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

// What the test changes in this process, put back however it ends.
struct ProcessSettings {
    pid_t window = 0;  // a window still to end, where an assertion left it
    ProcessSettings() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~ProcessSettings() {
        if (window > 0 && ::kill(window, SIGKILL) == 0) {
            ::waitpid(window, nullptr, 0);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        ::unsetenv("FAKE_CODEC_DEFAULT");
    }
};

TEST(KilledWindow, EndsItsCodecsAndTheNextRunRemovesItsTemporaries) {
    TempFolder root;
    const fs::path sources = fs::path(root.path()) / "sources";
    const fs::path later = fs::path(root.path()) / "later";
    const fs::path output = fs::path(root.path()) / "output";
    const fs::path programs = fs::path(root.path()) / "program";
    for (const fs::path& folder : {sources, later, output, programs}) {
        fs::create_directory(folder);
    }
    for (int i = 0; i < 12; ++i) {
        writeToneWav(sources / ("track" + std::to_string(10 + i) + ".wav"), 0.2, 8000, 1);
    }
    writeToneWav(later / "after.wav", 0.2, 8000, 1);
    // The window takes its codec from its own folder, as the link-resolved executable's.
    fs::copy_file(TEMBREL_WINDOW_PROCESS, programs / "window_process");
    fs::create_symlink(TEMBREL_FAKE_CODEC, programs / "codec");

    // Orphaned codecs come to this process, so their ends are events it can wait for.
    ProcessSettings settings;
    ::setenv("FAKE_CODEC_DEFAULT", "sleep:60000", 1);
    const pid_t window = startWindow(programs / "window_process", sources, output);
    ASSERT_GT(window, 0);
    settings.window = window;
    std::set<pid_t> codecs;
    // Work ahead starts its codecs in the first pause; the cores may be a single one.
    for (int tries = 0; tries < 3000 && codecs.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        codecs = childrenOf(window);
    }
    ASSERT_FALSE(codecs.empty()) << "no codec started ahead";
    ASSERT_FALSE(temporariesIn(output).empty());

    ::kill(window, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(window, &status, 0), window);
    settings.window = 0;
    // Every codec the window had, those started after the look above too, is ours now. One
    // that the window had forked but not yet started sees its parent gone and ends at once
    // with 127, before the codec runs.
    std::size_t ended = 0;
    while (::waitpid(-1, &status, 0) > 0) {
        ++ended;
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 127))
            << "a codec ran on to its end (exit " << WEXITSTATUS(status) << ")";
    }
    EXPECT_GE(ended, codecs.size());
    const std::vector<std::string> left = temporariesIn(output);
    EXPECT_FALSE(left.empty()) << "nothing for the next run to remove";

    ::setenv("FAKE_CODEC_DEFAULT", "ok", 1);
    const pid_t next = startWindow(programs / "window_process", later, output);
    ASSERT_GT(next, 0);
    ASSERT_EQ(::waitpid(next, &status, 0), next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(listFolder(output), std::vector<std::string>{"after.mp3"});
}

}  // namespace
}  // namespace tembrel::e2e
