/*
 * Gives the fake codec its system services through POSIX calls, with /proc used to list open
 * descriptors. The functions keep no state between calls and do not depend on each other. Those
 * that return a bool or a string report failure as false or an empty string, while appending,
 * removing and sleeping ignore it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fake_codec_os.h"

namespace fake_codec {

std::vector<std::string> arguments(int argc, char** argv) {
    // The range starts after the program name, so argc must be at least 1.
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and one set to nothing both come back empty.
    return value ? std::string(value) : std::string();
}

void appendToFile(const std::string& path, const std::string& text) {
    // O_APPEND with one write keeps concurrent calls apart.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t written = ::write(fd, text.data(), text.size());
        (void)written;
        ::close(fd);
    }
}

bool readFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The flush pushes buffered bytes out now, so that a full disk shows in the result.
    return out && out << content && out.flush();
}

bool replaceFile(const std::string& from, const std::string& to) {
    // rename replaces an existing target in one step, but fails between file systems.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void removeFile(const std::string& path) {
    std::remove(path.c_str());
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // "a/b.wav" gives "b.wav"; "a/" gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

int processId() {
    return static_cast<int>(::getpid());
}

void sleepMilliseconds(int ms) {
    ::usleep(static_cast<useconds_t>(ms) * 1000u);
}

std::string currentFolder() {
    char folder[4096];
    return ::getcwd(folder, sizeof folder) ? std::string(folder) : std::string();
}

std::string openDescriptors() {
    std::string list;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) {
        return list;
    }
    // Listing the folder opens a descriptor itself, which must not appear in the list.
    const int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) {
            continue;
        }
        list += entry->d_name;
        list += '\n';
    }
    ::closedir(dir);
    return list;
}

void crash() {
    std::abort();
}

void kill() {
    ::raise(SIGKILL);
    // Never reached after SIGKILL, but keeps the noreturn promise; 137 is 128 + 9, a shell's code
    // for that signal.
    std::_Exit(137);
}

}  // namespace fake_codec
